#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/**
    Moves spectral energy to new frequencies with the partials intact: every peak takes a region of neighbouring
    bins, the leaf maps the peak's true frequency, and the region moves there as a block with the peak's phase
    continued from the last frame at its new bin. A frame never leaves louder than it came in.
*/
class SpectralRemap : public SpectralEffect
{
protected:
    SpectralRemap (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows);

    /** Where a partial at f Hz goes; 0 or less, or at or above Nyquist, drops its region. */
    virtual float mapFrequency (float hz) const noexcept = 0;
    /** Reads the parameters once per frame; false passes the frame through. */
    virtual bool updateMapping (SpectralFrame&) noexcept = 0;

    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;

    ParameterView params;

private:
    void remapChannel (std::complex<float>* bins, const float* inputPhase, float* lastOutputPhase) noexcept;

    // Per channel: this frame's phases and true frequencies, kept current on every frame, active or not.
    std::array<PhaseVocoder, 2> vocoders;
    std::vector<float> magnitudes, frequencies;
    std::vector<std::complex<float>> outputBins;
    // Per channel, the phase of every bin of the last remapped frame; a moved peak continues the phase of its new
    // bin there.
    std::array<std::vector<float>, 2> outputPhase;
    // Per peak of the frame being remapped (numBins entries; a frame uses as many as it has peaks): its bin, the
    // last bin of its region, where it lands (-1: dropped), its mapped frequency and its region's turn.
    std::vector<int> peaks, regionEnds, landing;
    std::vector<float> targets;
    std::vector<std::complex<float>> turns;
};
} // namespace lumvar
