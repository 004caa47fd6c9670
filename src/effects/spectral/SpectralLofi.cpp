/*
 * Thins the spectrum by zeroing the lowest-scoring share of bins, where a bin's score mixes its
 * level with chance. addParameters and the constructor use the same row table, so the layout and
 * the view agree on ids. processSpectrum picks a new set of bins only when its countdown runs out,
 * and applies the stored mask on every frame in between. onPrepare sizes the arrays, which must
 * happen before the first frame.
 */
#include "effects/spectral/SpectralLofi.h"

#include "effects/SlotDisplay.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Lofi";

// These values follow the order of the rows below. The static_assert compares only the counts, so
// a reordering has to be made in both places.
enum class P { factor, randomness, speed, enabled, count };

const Row rows[] = {
    //      id            label         range                          default
    number ("factor",     "Factor",     range (0.0f, 0.99f, 0.001f),  0.6f),
    number ("randomness", "Randomness", range (0.0f, 1.0f, 0.001f),   0.2f),
    number ("speed",      "Speed",      range (0.0f, 1.0f, 0.001f),   0.5f),
    toggle ("enabled",    "On",         true),
};
static_assert (std::size (rows) == (size_t) P::count);

// The largest of the channels' levels of a bin, relative to full scale.
float binLevelOf (const SpectralFrame& frame, int bin, float scale) noexcept
{
    // Starting from 0 and keeping std::max's first argument on a failed comparison means a NaN
    // channel is passed over.
    float level = 0.0f;
    for (int c = 0; c < frame.numChannels; ++c)
        level = std::max (level, std::sqrt (std::norm (frame.channels[(size_t) c][bin])) * scale);
    return level;
}
} // namespace

void SpectralLofi::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralLofi::SpectralLofi (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, rows), frameTick (slotDisplayValue (engine, prefix, 0))
{
}

SpectralLofi::~SpectralLofi() = default;

void SpectralLofi::onPrepare()
{
    binScore.assign ((size_t) numBins, 0.0f);
    binOrder.assign ((size_t) numBins, 0);
    keepMask.assign ((size_t) numBins, 1);
}

void SpectralLofi::onReset()
{
    std::fill (keepMask.begin(), keepMask.end(), (unsigned char) 1);
    framesUntilSelection = 0;   // the next frame selects anew
}

void SpectralLofi::processSpectrum (SpectralFrame& frame)
{
    advanceBlockCounter (frameTick, 4096.0f);

    // A reset leaves the count at 0, so the first frame takes it to -1 and selects. A count of 1
    // reaches 0 on the next frame and selects again.
    if (--framesUntilSelection <= 0)
    {
        // 32 frames at speed 0, 16 at one half, a new selection every frame at 1.
        framesUntilSelection = (int) std::nearbyint (32.0f - 31.0f * juce::jlimit (0.0f, 1.0f, params.value (P::speed)));
        const float r = juce::jlimit (0.0f, 1.0f, params.value (P::randomness));

        for (int i = 0; i < numBins; ++i)
        {
            const float level = binLevelOf (frame, i, magnitudeScale);
            // -120 dBFS and below score 0, full scale 1; a non-finite level scores 0, so the selection stays ordered.
            const float t = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (level > 1.0e-9f ? level : 1.0e-9f) + 120.0f) / 120.0f);
            // With randomness 0.2, a bin at -60 dBFS (t = 0.5) and a draw of 0.5 scores 0.1 + 0.4
            // = 0.5.
            binScore[(size_t) i] = nextRandom() * r + (1.0f - r) * t;
            binOrder[(size_t) i] = i;
        }

        // At factor 0.6, 1025 bins give k = 615 to silence. The limit of 0.99 gives 1015, so some
        // bins remain.
        const int k = (int) std::nearbyint ((float) numBins * juce::jlimit (0.0f, 0.99f, params.value (P::factor)));
        std::fill (keepMask.begin(), keepMask.end(), (unsigned char) 1);
        if (k > 0)
        {
            // Only the k lowest scores need to come first, in whatever order, so a partial
            // selection does instead of a sort. It needs k of at least 1.
            std::nth_element (binOrder.begin(), binOrder.begin() + (k - 1), binOrder.end(),
                              [this] (int a, int b) { return binScore[(size_t) a] < binScore[(size_t) b]; });
            for (int j = 0; j < k; ++j)
                keepMask[(size_t) binOrder[(size_t) j]] = 0;
        }
    }

    for (int i = 0; i < numBins; ++i)
        if (keepMask[(size_t) i] == 0)
            for (int c = 0; c < frame.numChannels; ++c)
                frame.channels[(size_t) c][i] = {};
}
} // namespace lumvar
