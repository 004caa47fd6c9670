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
    void remapChannel (std::complex<float>* bins, std::vector<std::complex<float>>& previous,
                       std::vector<std::complex<float>>& lastOutput) noexcept;

    // Per channel, the last analysed frame: a peak's true frequency comes from its phase change since then, taken
    // only at the peaks (the phase vocoder's analysis, without an arctangent for every bin).
    std::array<std::vector<std::complex<float>>, 2> previousBins;
    std::vector<float> magnitudes;
    std::vector<std::complex<float>> inputBins, outputBins;
    // Per channel, the last remapped frame's bins; a moved peak continues the phase of its new bin there.
    std::array<std::vector<std::complex<float>>, 2> lastOutputBins;
    std::vector<int> peaks;
};
} // namespace lumvar
