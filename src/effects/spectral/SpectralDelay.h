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

protected:
    /** The leaf's rows, with the positions of its time and feedback rows. */
    SpectralDelay (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows,
                   int timeRowIndex, int feedbackRowIndex);

    /** The bin's delay as a share (0 to 1) of the delay time. */
    virtual float binDelayFactor (int bin) noexcept = 0;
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
    std::array<std::vector<std::complex<float>>, 2> history;
};
} // namespace lumvar
