#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Smears every bin's magnitude in time through a one-pole smoother, resynthesised at the frequency of its last rise (type 47). */
class SpectralSmear : public SpectralEffect
{
public:
    SpectralSmear (ModulationEngine& engine, juce::String prefix);
    ~SpectralSmear() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;
    double extraTailSeconds() const override;

private:
    ParameterView params;
    std::array<PhaseVocoder, 2> vocoders;
    std::vector<float> magnitudes, frequencies;
    std::array<std::vector<float>, 2> smoothedMagnitudes, heldFrequencies;
};
} // namespace lumvar
