#include "effects/spectral/SpectralDelay.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
// Bins are a few nanoseconds each and a miss in the history is about a hundred: the read that far ahead is started.
constexpr int prefetchAhead = 16;

/** Each bin's delay in whole frames and where in the history that frame's pair for the bin lies (-1: no delay). */
void readPlaces (const float* factors, float maxFrames, int historyFrames, int writeFrame, int numBins,
                 std::int32_t* reads) noexcept
{
    runKernel ([&, factors, maxFrames, historyFrames, writeFrame, numBins, reads] () {
        for (int k = 0; k < numBins; ++k)
        {
            const int d = std::clamp ((int) roundSmall (std::min (factors[k] * maxFrames, 4.0e6f)), 0, historyFrames - 1);
            // d and writeFrame both lie in [0, historyFrames): one wrap, without a division per bin.
            const int back = writeFrame - d;
            const int readFrame = back < 0 ? back + historyFrames : back;
            reads[k] = d == 0 ? -1 : readFrame * numBins + k;
        }
    });
}
} // namespace

params::Row SpectralDelay::timeRow() { return params::number ("time", "Time", params::range (0.0f, 1.0f, 0.001f, 0.5f), 0.3f); }

params::Row SpectralDelay::feedbackRow()
{
    return params::number ("feedback", "Feedback", params::range (0.0f, 0.95f, 0.001f), 0.3f);
}

SpectralDelay::SpectralDelay (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows,
                              int timeRowIndex, int feedbackRowIndex)
    : params (engine, prefix, rows), timeIndex (timeRowIndex), feedbackIndex (feedbackRowIndex)
{
}

int SpectralDelay::historyFramesFor (int hop, double rate) noexcept
{
    return (int) std::ceil (1.0 / ((double) hop / rate)) + 1;
}

void SpectralDelay::onPrepare()
{
    historyFrames = historyFramesFor (hopSize, sampleRate);
    history.assign ((size_t) historyFrames * (size_t) numBins * 2, {});
    factors.assign ((size_t) numBins, 0.0f);
    reads.assign ((size_t) numBins + prefetchAhead, 0);
    writeFrame = 0;
}

void SpectralDelay::onReset()
{
    std::fill (history.begin(), history.end(), std::complex<float>());
    writeFrame = 0;
}

double SpectralDelay::extraTailSeconds() const
{
    const double t = juce::jlimit (0.0f, 1.0f, params.value (timeIndex));
    const float fb = juce::jlimit (0.0f, 0.95f, params.value (feedbackIndex));
    // Echoes until the feedback has fallen by 60 dB; compared in float, so that a setting of 0.001 counts as none.
    const double repeats = fb > 0.001f ? std::ceil (std::log (0.001) / std::log ((double) fb)) : 1.0;
    return std::min (t * repeats, 30.0);
}

void SpectralDelay::processSpectrum (SpectralFrame& frame)
{
    updateFrame (frame);

    const auto maxFrames = (float) (juce::jlimit (0.0f, 1.0f, params.value (timeIndex)) / ((double) hopSize / sampleRate));
    const float fb = juce::jlimit (0.0f, 0.95f, params.value (feedbackIndex));

    binDelayFactors (factors.data());
    readPlaces (factors.data(), maxFrames, historyFrames, writeFrame, numBins, reads.data());

    auto* h = history.data();
    auto* written = h + (size_t) writeFrame * (size_t) numBins * 2;
    for (int k = 0; k < numBins; ++k, written += 2)
    {
        // Past the last bin the places are 0: a harmless prefetch of the history's start.
        __builtin_prefetch (h + 2 * (size_t) std::max (reads[(size_t) (k + prefetchAhead)], 0));
        const int r = reads[(size_t) k];
        for (int c = 0; c < frame.numChannels; ++c)
        {
            auto& bin = frame.channels[(size_t) c][k];
            if (r < 0)
            {
                written[c] = bin;
            }
            else
            {
                const auto y = h[2 * (size_t) r + (size_t) c];
                written[c] = bin + fb * y;
                bin = y;
            }
        }
    }

    writeFrame = (writeFrame + 1) % historyFrames;
}
} // namespace lumvar
