#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Delays every bin by its own number of frames, with feedback; a leaf sets each bin's share of the time. */
class SpectralDelay : public SpectralEffect
{
public:
    /** The rows every leaf carries; each leaf places them in its own table. */
    static params::Row timeRow();
    static params::Row feedbackRow();
    /** Frames of history: one second of frames, rounded up, plus one. */
    static int historyFramesFor (int hopSize, double sampleRate) noexcept;

protected:
    /** The leaf's rows, with the positions of its time and feedback rows. */
    SpectralDelay (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows,
                   int timeRowIndex, int feedbackRowIndex);

    /** Every bin's delay as a share (0 to 1) of the delay time, for this frame, in bin order. */
    virtual void binDelayFactors (float* factors) noexcept = 0;
    /** Reads the leaf's parameters once per frame. */
    virtual void updateFrame (SpectralFrame&) noexcept {}

    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;
    double extraTailSeconds() const override;

    ParameterView params;

private:
    const int timeIndex, feedbackIndex;
    int historyFrames = 1;
    int writeFrame = 0;
    // Frame after frame of bins, each bin's two channels side by side: a read takes one place for both.
    std::vector<std::complex<float>> history;
    std::vector<float> factors;
    std::vector<std::int32_t> reads;   // per bin, where in the history its delayed pair lies; -1 for no delay
};
} // namespace lumvar
