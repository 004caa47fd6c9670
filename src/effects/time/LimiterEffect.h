#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** Look-ahead peak limiter (type 63): every sample leaving its 1.5 ms delay is at or below the ceiling. */
class LimiterEffect : public Effect
{
public:
    LimiterEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return lookaheadLength - 1; }

private:
    /** The smallest required gain of the window, kept as a queue of rising minima: the same value a scan of the
        whole window gives, for a constant cost per sample. */
    float windowMinimum (int position, float gain) noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    int lookaheadLength = 1;
    int writePosition = 0;
    std::vector<float> requiredGain;
    std::vector<float> smoothedHistory;
    std::vector<float> delayLines[2];
    double historySum = 0.0;
    float smoothedGain = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain;
    std::vector<int> minimaAge;     // sample counts at which the queued minima arrived
    std::vector<float> minimaValue;
    int queueHead = 0, queueSize = 0;
    int sampleCount = 0;
};
} // namespace lumvar
