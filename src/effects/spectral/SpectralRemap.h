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
    /** mapFrequency on each of a frame's peaks in place; a leaf may override it with a loop that vectorises. */
    virtual void mapFrequencies (float* hz, int count) const noexcept;
    /** Reads the parameters once per frame; false passes the frame through. */
    virtual bool updateMapping (SpectralFrame&) noexcept = 0;

    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;

    ParameterView params;

private:
    void remapChannel (std::complex<float>* bins, std::complex<float>* previousInput, std::complex<float>* output) noexcept;

    float phaseAdvance = 0.0f, inverseAdvance = 0.0f;   // as a PhaseVocoder has them
    // Per channel, the last frame's input bins, and the last remapped frame's bins before its gain (and a sink past
    // the top bin for what lands outside). Phases are
    // taken from them only where a frame needs them, at its peaks and where they land: the same values a phase
    // vocoder's running phases and an output phase per bin would give, for a fraction of the arc tangents.
    std::array<std::vector<std::complex<float>>, 2> previousInputs, outputs;
    std::vector<float> magnitudes;
    // Per peak of the frame being remapped (numBins entries; a frame uses as many as it has peaks): its bin, the
    // last bin of its region, where it lands (-1: dropped), its true frequency in Hz and then its mapped one, its
    // input phase and its region's turn.
    std::vector<int> peaks, regionEnds, landing;
    // Per bin, a bit each: peaks, falls and quiet bins (see classifyBins); per bin, 1 where a region other than the
    // first starts; per region, how far it moves.
    std::vector<std::uint64_t> maskWords;
    std::vector<std::int32_t> starts, shifts;
    std::vector<float> targets, inputPhases;
    std::array<std::vector<float>, 4> gathered;   // bins read at the peaks or landings, as real and imaginary parts
    std::vector<std::complex<float>> turns;
};
} // namespace lumvar
