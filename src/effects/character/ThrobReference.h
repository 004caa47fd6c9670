#pragma once

#include "core/TempoProvider.h"
#include "effects/character/ThrobShapes.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <array>
#include <atomic>

namespace lumvar
{
/**
    The throb written plainly: per sample, the level follower and its envelope, the step clock and each channel's
    gate gain, then the input gain, the style stage, the smoothed gate and the output gain, reading the same
    parameters as ThrobEffect and starting each block from the same throb::Block. Tests hold the effect's kernels
    to it; nothing else runs it.
*/
class ThrobReference : public Effect
{
public:
    ThrobReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempo);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ReferenceParameters v;
    const TempoProvider& tempo;
    throb::State state;
    std::array<const std::atomic<float>*, 256> points {};   // the custom points' values
    std::array<float, 256> custom {};
    juce::LinearSmoothedValue<float> inputGain, outputGain;
};
} // namespace lumvar
