#include "effects/spectral/SpectralDelay.h"

#include <cmath>

namespace lumvar
{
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

void SpectralDelay::onPrepare()
{
    // One second of frames, rounded up, plus one.
    historyFrames = (int) std::ceil (1.0 / ((double) hopSize / sampleRate)) + 1;
    for (auto& h : history)
        h.assign ((size_t) historyFrames * (size_t) numBins, {});
    writeFrame = 0;
}

void SpectralDelay::onReset()
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), std::complex<float>());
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

    for (int k = 0; k < numBins; ++k)
    {
        const int d = juce::jlimit (0, historyFrames - 1, (int) roundSmall (std::min (binDelayFactor (k) * maxFrames, 4.0e6f)));
        // d and writeFrame both lie in [0, historyFrames): one wrap, without a division per bin.
        const int back = writeFrame - d;
        const int readFrame = back < 0 ? back + historyFrames : back;
        const auto w = (size_t) writeFrame * (size_t) numBins + (size_t) k;
        const auto r = (size_t) readFrame * (size_t) numBins + (size_t) k;

        for (int c = 0; c < frame.numChannels; ++c)
        {
            auto& bin = frame.channels[(size_t) c][k];
            auto& h = history[(size_t) c];
            if (d == 0)
            {
                h[w] = bin;
            }
            else
            {
                const auto y = h[r];
                h[w] = bin + fb * y;
                bin = y;
            }
        }
    }

    writeFrame = (writeFrame + 1) % historyFrames;
}
} // namespace lumvar
