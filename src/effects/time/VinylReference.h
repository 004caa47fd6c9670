#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <vector>

namespace lumvar
{
/**
    The vinyl written plainly: per sample, the wow's cubic read of each line, the crackle, hiss and rumble drawn one
    by one from the generator, and the wear's two one-pole filters, reading the same parameters as VinylEffect.
    Tests hold the effect to it bit for bit; nothing else runs it.
*/
class VinylReference : public Effect
{
public:
    VinylReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return wowCentre; }

private:
    ReferenceParameters v;
    double sampleRate = 44100.0;
    int wowCentre = 1;
    std::vector<float> lines[2];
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
};
} // namespace lumvar
