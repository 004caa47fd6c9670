/*
 * Slows sound down without changing its pitch by writing analysed frames into a ring and reading
 * them back at a fraction of the speed. Each call of processSpectrum stores the newest frame,
 * places the read head, blends the two rows around it, resynthesises, and advances the head. Both
 * channels share one write count and one read position, so they stay aligned.
 */
#include "effects/spectral/SpectralStretch.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Stretch";

enum class P { stretch, random, enabled, count };

const Row rows[] = {
    //      id         label           range                                     default
    number ("stretch", "Amount",       centredRange (1.0f, 32.0f, 0.001f, 4.0f), 4.0f),
    number ("random",  "Random Phase", range (0.0f, 1.0f, 0.001f),               0.0f),
    toggle ("enabled", "On",           true),
};
static_assert (std::size (rows) == (size_t) P::count);

// The read head jumps back to the present once it falls about this far behind.
constexpr double historySeconds = 4.0;
} // namespace

void SpectralStretch::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralStretch::SpectralStretch (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralStretch::~SpectralStretch() = default;

// Uses the same 1.001 threshold below which processSpectrum treats the stretch as off.
double SpectralStretch::extraTailSeconds() const { return params.value (P::stretch) > 1.001f ? historySeconds : 0.0; }

void SpectralStretch::onPrepare()
{
    // At 44.1 kHz with a hop of 512, 4 s is 344.5 frames, so the ring gets 345 + 2 = 347 rows.
    historyFrames = (int) std::ceil (historySeconds / ((double) hopSize / sampleRate)) + 2;
    const auto size = (size_t) historyFrames * (size_t) numBins;
    for (int c = 0; c < 2; ++c)
    {
        analysers[(size_t) c].prepare (numBins, fftSize, hopSize);
        synthesisers[(size_t) c].prepare (numBins, fftSize, hopSize);
        magnitudeHistory[(size_t) c].assign (size, 0.0f);
        frequencyHistory[(size_t) c].assign (size, 0.0f);
    }
    readMagnitudes.assign ((size_t) numBins, 0.0f);
    readFrequencies.assign ((size_t) numBins, 0.0f);
}

void SpectralStretch::onReset()
{
    for (int c = 0; c < 2; ++c)
    {
        analysers[(size_t) c].reset();
        synthesisers[(size_t) c].reset();
        std::fill (magnitudeHistory[(size_t) c].begin(), magnitudeHistory[(size_t) c].end(), 0.0f);
        std::fill (frequencyHistory[(size_t) c].begin(), frequencyHistory[(size_t) c].end(), 0.0f);
    }
    framesWritten = 0;
    readPosition = 0.0;
}

void SpectralStretch::processSpectrum (SpectralFrame& frame)
{
    // Row offset of frame f in the ring; a frame is overwritten historyFrames frames later.
    const auto rowOf = [this] (std::int64_t f) { return (size_t) (f % historyFrames) * (size_t) numBins; };

    const auto newest = rowOf (framesWritten);
    // Analysis runs even when the effect is neutral, so the history is already filled when
    // stretching starts.
    for (int c = 0; c < frame.numChannels; ++c)
        analysers[(size_t) c].analyse (frame.channels[(size_t) c], magnitudeHistory[(size_t) c].data() + newest,
                                       frequencyHistory[(size_t) c].data() + newest);
    const auto w = framesWritten++;

    const float stretch = juce::jlimit (1.0f, 32.0f, params.value (P::stretch));
    const float random = juce::jlimit (0.0f, 1.0f, params.value (P::random));

    if (stretch <= 1.001f && random <= 0.0f)
    {
        // Keeps the head at the present, so that a later stretch starts from the current sound.
        readPosition = (double) w;
        return;
    }

    // The lag grows by 1 - 1 / stretch per frame. Jumping at this limit keeps the head off rows
    // that have been overwritten: with 347 rows, the lag may reach 344.
    if ((double) w - readPosition > historyFrames - 3 || readPosition > (double) w)
        readPosition = (double) w;

    const auto g = (std::int64_t) readPosition;
    const auto frac = (float) (readPosition - (double) g);
    const auto row0 = rowOf (g);
    // At the newest frame there is no later one, and row g + 1 would hold the oldest data, so the
    // newest is used twice.
    const auto row1 = rowOf (std::min (w, g + 1));

    for (int c = 0; c < frame.numChannels; ++c)
    {
        const auto* m0 = magnitudeHistory[(size_t) c].data() + row0;
        const auto* m1 = magnitudeHistory[(size_t) c].data() + row1;
        const auto* f0 = frequencyHistory[(size_t) c].data() + row0;
        auto& synthesisPhase = synthesisers[(size_t) c].synthesisPhase;

        for (int k = 0; k < numBins; ++k)
        {
            readMagnitudes[(size_t) k] = m0[k] + (m1[k] - m0[k]) * frac;
            // Magnitudes are interpolated but frequencies come from the earlier frame: position
            // 10.25 mixes a quarter of frame 11's magnitude with frame 10's frequency.
            readFrequencies[(size_t) k] = f0[k];
            if (random > 0.0f)
                synthesisPhase[(size_t) k] += (2.0f * nextRandom() - 1.0f) * 3.1415927f * random;
        }
        synthesisers[(size_t) c].synthesise (readMagnitudes.data(), readFrequencies.data(), frame.channels[(size_t) c]);
    }

    // Advances once per frame, after both channels have read: at stretch 4, each stored frame
    // lasts four output frames.
    readPosition += 1.0 / (double) stretch;
}
} // namespace lumvar
