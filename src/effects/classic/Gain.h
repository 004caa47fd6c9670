#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Smoothed volume in dB with a second, linear level (type 30). */
class Gain : public Effect
{
public:
    Gain (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The linear factor the parameters ask for; the bottom of the dB range is silence. */
    float targetGain() const noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedGain;
};
} // namespace lumvar
