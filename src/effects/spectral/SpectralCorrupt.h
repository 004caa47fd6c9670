#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Silences a share of the audible bins, loudest or quietest first, in every frame (type 48). */
class SpectralCorrupt : public SpectralEffect
{
public:
    SpectralCorrupt (ModulationEngine& engine, juce::String prefix);
    ~SpectralCorrupt() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;

private:
    ParameterView params;
    std::vector<float> binLevel;
    std::vector<int> audibleBins;
};
} // namespace lumvar
