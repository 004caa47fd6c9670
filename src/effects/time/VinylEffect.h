#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** A worn record (type 67): wow from a modulated short delay, crackles, surface noise, rumble and a band that
    narrows with wear. */
class VinylEffect : public Effect
{
public:
    VinylEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return wowCentre; }

private:
    ParameterView params;
    double sampleRate = 44100.0;
    int wowCentre = 1;
    std::vector<float> delayLine[2];
    int writePos = 0;
    double wowPhase = 0.0;
    juce::Random random { 24301 };
    float crackleLevel[2] {};
    float crackleDecay = 0.9f;
    float hissState[2] {};
    float rumbleState1 = 0.0f, rumbleState2 = 0.0f;
    float lowCutState[2] {};
    float toneState[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wowSmoother, wearSmoother;
    bool smoothersPrimed = false;
    std::atomic<float>* published;
};
} // namespace lumvar
