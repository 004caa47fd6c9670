#pragma once

#include "effects/spectral/SpectralDelay.h"

#include <atomic>

namespace lumvar
{
/** Delays every bin by its own random time, redrawn at a set speed (type 37). */
class SpectralScatter : public SpectralDelay
{
public:
    SpectralScatter (ModulationEngine& engine, juce::String prefix);
    ~SpectralScatter() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void onPrepare() override;
    void onReset() override;
    void binDelayFactors (float* factors) noexcept override;
    void updateFrame (SpectralFrame&) noexcept override;

private:
    std::atomic<float>* indicator = nullptr;   // the picture's frame count, modulo 4096
    std::vector<float> binFactor;
    float redrawProbability = 0.0f;
};
} // namespace lumvar
