#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/time/VinylState.h"

#include <cmath>
#include <vector>

namespace lumvar
{
/** A worn record (type 67): wow from a modulated short delay, crackles, surface noise, rumble and a band that
    narrows with wear. */
class VinylEffect : public Effect, private vinyl::State
{
public:
    VinylEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return wowCentre; }

private:
    /** The block's settings, worked out from the parameters before the sample loop. */
    struct Settings;
    template <int channels>
    void run (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    ParameterView params;
    // What depends on the rate alone, from prepare, and what depends on one slow setting, kept with the value it
    // was worked out for (NaN: not yet), so a steady block calls no library maths.
    float hissCoef = 0.0f, rumbleCoef = 0.0f, rumbleScale = 0.0f;
    double wowStepSin = 0.0, wowStepCos = 1.0;
    float gainsFor[2] { NAN, NAN };   // the noise and rumble amounts the gains below are for
    float hissGain = 0.0f, rumbleGain = 0.0f;
    float filtersFor = NAN;   // the wear the two coefficients below are for
    float lowCutCoef = 0.0f, toneCoef = 1.0f;
    std::atomic<float>* published;
};
} // namespace lumvar
