#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Constant-power pan of a stereo signal (type 31); nothing crosses between the channels. */
class Pan : public Effect
{
public:
    Pan (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedPan;
};
} // namespace lumvar
