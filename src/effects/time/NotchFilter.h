#pragma once

#include "dsp/Svf.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Notch of adjustable width and depth from two state-variable stages in series (type 50). */
class NotchFilter : public Effect
{
public:
    NotchFilter (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    float channelFrequency (int channel) const noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    SvfStage stages[2][2];   // per channel, two in series
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequency[2] { 1.0f, 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth;
};
} // namespace lumvar
