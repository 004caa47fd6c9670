#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <vector>

namespace lumvar
{
/**
    The look-ahead limiter written plainly: one ring index for the window of required gains, the smoothed history
    and the delay, a linear scan of the window for its minimum at every sample, reading the same parameters as
    LimiterEffect. Tests hold the effect's stretch-wise passes to it; nothing else runs it.
*/
class LimiterReference : public Effect
{
public:
    LimiterReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return length - 1; }

private:
    ReferenceParameters v;
    double sampleRate = 44100.0;
    int length = 1, writePosition = 0;
    std::vector<float> requiredGain, smoothedHistory, delayLines[2];
    double historySum = 0.0;
    float smoothedGain = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain;
};
} // namespace lumvar
