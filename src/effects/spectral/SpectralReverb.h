#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Holds decaying bin magnitudes and resynthesises them at random phases; freeze holds the spectrum (type 38). */
class SpectralReverb : public SpectralEffect
{
public:
    SpectralReverb (ModulationEngine& engine, juce::String prefix);
    ~SpectralReverb() override;

    static void addParameters (params::Layout&, const juce::String& prefix);
    /** A held magnitude's factor per frame at a bin: a fall of 60 dB in the decay time, shortened towards the top
        bins by the damping (0 to 0.9). */
    static float decayFactorOf (int bin, int numBins, float framePeriod, float decaySeconds, float damping) noexcept;
    void setBypassed (bool shouldBypass) override { bypassed = shouldBypass; }

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;
    double extraTailSeconds() const override;

private:
    ParameterView params;
    bool bypassed = false;
    std::array<std::vector<float>, 2> heldMagnitude;
    // Per-bin decay factors for the decay and damping they were made for; remade when either moves.
    std::vector<float> decayFactor;
    float factorDecay = -1.0f, factorDamping = -1.0f;
    std::vector<float> randomPhase;   // this frame's, per bin and channel
};
} // namespace lumvar
