#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Silences a changing share of the bins, chosen by level and chance (type 39). */
class SpectralLofi : public SpectralEffect
{
public:
    SpectralLofi (ModulationEngine& engine, juce::String prefix);
    ~SpectralLofi() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;

private:
    ParameterView params;
    std::atomic<float>* frameTick = nullptr;   // the picture's frame count, modulo 4096
    std::vector<float> binScore;
    std::vector<int> binOrder;
    std::vector<unsigned char> keepMask;
    int framesUntilSelection = 0;
};
} // namespace lumvar
