/*
 * Declares a compressor for up to two channels, whose detector can be high-passed while the gain
 * it yields is applied to the unfiltered signal.
 */
#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
class ModulationEngine;

/** Feed-forward compressor with make-up gain and a high-pass in the detector path. */
class Compressor : public Effect
{
public:
    Compressor (ModulationEngine& engine, juce::String prefix);
    ~Compressor() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    juce::dsp::BallisticsFilter<float> follower;
    juce::dsp::StateVariableTPTFilter<float> detectorFilter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupGain { 1.0f };
    // Kept from prepare because process limits the detector cutoff to just under half of it.
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (Compressor)
};
} // namespace lumvar
