#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/character/SwirlModel.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace lumvar
{
/**
    The swirl written plainly: per oversampled sample, the step source, the smoothers, a control update every 16
    samples, then per channel the input gain, the analog stage, one or two passes of the phaser core stage by
    stage, and the mix; JUCE's own oversampler around it. It reads the same parameters as SwirlEffect and takes
    its set-up, designs and fast maths (the warped tangents, the compressor's decibels) from SwirlModel, as the
    effect does. Tests hold the effect's kernels to it; nothing else runs it.
*/
class SwirlReference : public Effect
{
public:
    SwirlReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempo);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float analogStage (int channel, float x, const SwirlModel::AnalogSettings& k) noexcept;

    ReferenceParameters v;
    const TempoProvider& tempo;
    double rate = 96000.0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int latency = 0;

    double phase = 0.0;
    SwirlModel::PhaserPassState passes[2][2];   // [channel][pass]
    SwirlModel::PhaserCoefficients coefficients[2];
    float feedback[2] {}, wet[2] {};
    float envelope[2] {}, lastShaped[2] {}, lastOut[2] {};
    Ramp inputGain, outputGain, mix, frequency, resonance;

    float stepLevel = 0.0f, stepValue = 0.0f, stepTarget = 0.0f;
    bool armed = true;
    int stepCount = 0;
};
} // namespace lumvar
