#pragma once

#include "effects/Effect.h"
#include "core/ParameterHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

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
    const std::atomic<float>* threshold = nullptr;
    const std::atomic<float>* ratio = nullptr;
    const std::atomic<float>* attack = nullptr;
    const std::atomic<float>* release = nullptr;
    const std::atomic<float>* makeup = nullptr;
    const std::atomic<float>* scHpf = nullptr;

    juce::dsp::BallisticsFilter<float> follower;
    juce::dsp::StateVariableTPTFilter<float> detectorFilter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupGain { 1.0f };
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (Compressor)
};
} // namespace lumvar
