#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** Early reflections (type 53): twelve fixed taps per channel of one room-sized delay of the darkened mono input. */
class ReflectEffect : public Effect
{
public:
    ReflectEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    std::vector<float> ring;
    int writePos = 0;
    float lowPass = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedSize, smoothedWidth;
};
} // namespace lumvar
