#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/DelayRing.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
class ModulationEngine;

/** Two-tap time-domain pitch shifter per channel, with spread and feedback (type 25). Outputs the shifted signal
    only; its taps sit 2 samples to one window behind the input, which is not reported as latency. */
class PitchShift : public Effect
{
public:
    PitchShift (ModulationEngine& engine, juce::String prefix);
    ~PitchShift() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    DelayRing shifters[2];
    float feedbackMemory[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedWindow;

    JUCE_DECLARE_NON_COPYABLE (PitchShift)
};
} // namespace lumvar
