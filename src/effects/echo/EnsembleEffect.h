#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** Three-voice chorus (type 69): three modulated taps of one short line, each panned to its own place. */
class EnsembleEffect : public Effect
{
public:
    EnsembleEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override { return 0.0144; }

private:
    ParameterView params;
    double sampleRate = 44100.0;
    std::vector<float> line;
    int writeIndex = 0;
    std::atomic<float>* chorusDisplay;
    std::atomic<float>* shimmerDisplay;
    double chorusPhase = 0.0, shimmerPhase = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth, shimmer, width;
    bool started = false;
};
} // namespace lumvar
