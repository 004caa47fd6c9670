#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Replaces each bin's magnitude by the RMS of a window of neighbours that widens with frequency; bins far below it are filled at random phase (type 44). */
class SpectralSpread : public SpectralEffect
{
public:
    SpectralSpread (ModulationEngine& engine, juce::String prefix);
    ~SpectralSpread() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;

private:
    ParameterView params;
    std::vector<double> cumulativeEnergy;
    std::vector<float> targets, magnitudes;   // per bin of the channel being processed
    std::vector<int> refill;                  // the bins to fill at random phase, in order
};
} // namespace lumvar
