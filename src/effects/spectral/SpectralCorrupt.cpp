#include "effects/spectral/SpectralCorrupt.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Corrupt";

enum class P { mode, amount, enabled, count };

const Row rows[] = {
    //      id         label     range                                 default
    choice ("mode",    "Mode",   { "Loudest", "Quietest" },            0),
    number ("amount",  "Amount", range (0.0f, 1.0f, 0.001f),           0.3f),
    toggle ("enabled", "On",     true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr float audibleLevel = 0.0000316f;   // -90 dBFS

/** The louder channel's magnitude in each bin, scaled; a bin that is not a number counts as silent. The square root
    of the larger power is the larger of the roots, to the bit. */
void loudestLevels (const std::complex<float>* a, const std::complex<float>* b, float scale, float* levels,
                    int count) noexcept
{
    runKernel ([&, a, b, scale, levels, count] () {
        for (int i = 0; i < count; ++i)
        {
            const float pa = a[i].real() * a[i].real() + a[i].imag() * a[i].imag();
            const float pb = b[i].real() * b[i].real() + b[i].imag() * b[i].imag();
            levels[i] = std::sqrt (std::max (std::max (0.0f, pa), pb)) * scale;
        }
    });
}
} // namespace

void SpectralCorrupt::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralCorrupt::SpectralCorrupt (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralCorrupt::~SpectralCorrupt() = default;

void SpectralCorrupt::onPrepare()
{
    binLevel.assign ((size_t) numBins, 0.0f);
    audibleBins.assign ((size_t) numBins, 0);
}

void SpectralCorrupt::processSpectrum (SpectralFrame& frame)
{
    const float* levels = binLevel.data();
    loudestLevels (frame.channels[0], frame.channels[frame.numChannels > 1 ? 1 : 0], magnitudeScale, binLevel.data(),
                   numBins);
    int n = 0;
    for (int j = 0; j < numBins; ++j)
    {
        audibleBins[(size_t) n] = j;
        n += levels[j] > audibleLevel ? 1 : 0;
    }

    // At most 98 % of the audible bins go.
    const int k = (int) std::nearbyint (juce::jlimit (0.0f, 1.0f, params.value (P::amount)) * 0.98f * (float) n);
    if (k < 1)
        return;

    const bool loudestFirst = params.choice (P::mode) == 0;
    if (k < n)
    {
        // The order is chosen outside the comparison, which then is a single compare the selection inlines.
        const auto first = audibleBins.begin();
        if (loudestFirst)
            std::nth_element (first, first + (k - 1), first + n, [levels] (int a, int b) { return levels[a] > levels[b]; });
        else
            std::nth_element (first, first + (k - 1), first + n, [levels] (int a, int b) { return levels[a] < levels[b]; });
    }

    for (int j = 0; j < k; ++j)
        for (int c = 0; c < frame.numChannels; ++c)
            frame.channels[(size_t) c][audibleBins[(size_t) j]] = {};
}
} // namespace lumvar
