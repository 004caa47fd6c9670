#pragma once

#include "core/ParameterHelpers.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
class ModulationEngine;

/** Two-spring reverb tank: dispersive allpass chains in damped feedback loops (type 61). Outputs the reverb only. */
class SpringReverbEffect : public Effect
{
public:
    SpringReverbEffect (ModulationEngine& engine, juce::String prefix);
    ~SpringReverbEffect() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    static constexpr int numStages = 80;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    struct SpringLine
    {
        std::vector<float> delayBuffer;
        int writePosition = 0;
        float lowpass1 = 0.0f, lowpass2 = 0.0f;
        float delayedOutput = 0.0f;
    };

    ParameterView params;
    double sampleRate = 44100.0;
    int stageSpacing = 1;
    int stageIndex = 0;
    SpringLine lines[2];
    // The allpass memories of both lines side by side: position p of stage s (p < D) at 2 (s D + p) + line, so a
    // stage steps through a group of samples of both lines at once.
    std::vector<float> allpassInputs, allpassOutputs;
    float highpass1 = 0.0f, highpass2 = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dripSmoother, lengthSmoother, widthSmoother;

    JUCE_DECLARE_NON_COPYABLE (SpringReverbEffect)
};
} // namespace lumvar
