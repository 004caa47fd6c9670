/*
 * Declares the state of a modulated delay: two sample rings under one length and one write
 * position, a single oscillator phase, and smoothers for rate and depth.
 */
#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** Frequency modulation (type 56) through a short delay swept by a sine oscillator. */
class FMEffect : public Effect
{
public:
    FMEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    std::vector<float> rings[2];
    int ringLength = 4;
    int writePos = 0;
    std::atomic<float>* indicator;
    double phase = 0.0;
    // Multiplicative smoothing moves by ratios and cannot start from or reach zero, hence the
    // start at 1.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> smoothedRate { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedDepth;
};
} // namespace lumvar
