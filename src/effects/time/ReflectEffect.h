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
    void renderTaps (float* sums[2], int numSamples, double roomDelay) const noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    // The darkened mono input as a line: the last `history` samples, then the block being processed.
    std::vector<float> line;
    int history = 0;
    std::vector<float> sumBuffer[2];
    float lowPass = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedSize, smoothedWidth;
};
} // namespace lumvar
