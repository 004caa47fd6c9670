#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "dsp/StereoHalfband2x.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/character/SwirlModel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>

namespace lumvar
{
class ModulationEngine;

/** A phaser of many voicings with a synced or free sweep, a step source and an analog stage, at twice the rate. */
class SwirlEffect : public Effect, public SwirlModel
{
public:
    SwirlEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);
    ~SwirlEffect() override;

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }
    /** How long the resonance keeps ringing: the feedback path's passes at its strongest resonance, each as long as
        the path's all-passes delay the lowest frequency they sweep to. */
    double getTailSeconds() const override;

    /** Both channels' pass state; stage m holds chain one left, right, chain two left, right side by side. */
    struct StereoPassState
    {
        alignas (16) float stages[24][4] {};
        float highPass[2] {}, delayed[2] {}, lastFeedback[2] {};
    };
    /** Both passes' state as process keeps it: row m holds stage m of pass one (chain one left, right, chain two
        left, right) and then of pass two; the memories likewise, each value twice (left, right, left, right). */
    struct PassRows
    {
        alignas (32) float stages[24][8] {};
        alignas (32) float delayed[8] {};
        alignas (32) float highPass[8] {};
        alignas (32) float lastFeedback[8] {};
    };
    /** The analog stage's memories, left and right. */
    struct AnalogState
    {
        float envelope[2] {}, lastShaped[2] {}, lastOut[2] {};
    };
    /** One pass on both channels at once (x and fb hold left, right), as process runs it: phaserPass to within
        float rounding. */
    static void stereoPhaserPass (StereoPassState& state, const PhaserCoefficients* coefficientsLR,
                                  const SecondChain& chain, int style, float* x, const float* fb,
                                  bool secondPass) noexcept;

    /** The analog stage of style 1..8 on count samples of both channels in place, at the processing rate, as process
        runs it. */
    static void analogStage (AnalogState& state, float* left, float* right, int count, int style,
                             double rate) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Block;
    void controlUpdate (const Block& b, float smoothedLog2Hz, float smoothedResDb, bool publish);
    void stepOnce (const Block& b, float left, float right, float keep) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int channels, const Block& b, bool first);
    void runSamples (float* left, float* right, int upN, int channels, const Block& b, bool first);

    ParameterView params;
    const TempoProvider& tempo;
    std::atomic<float>* indicator = nullptr;

    double sampleRate = 48000.0, rate = 96000.0;
    StereoHalfband2x oversampler;
    int latency = 0, preparedBlock = 1;
    bool prepared = false;

    double phase = 0.0;
    PassRows passes {};
    std::array<PhaserCoefficients, 2> coefficients {};
    std::array<float, 2> feedback {}, wet {};

    struct Memo
    {
        float log2Hz = std::numeric_limits<float>::quiet_NaN(), lrOffset = 0.0f, hz = 0.0f, kL = 0.0f, kR = 0.0f;
        const PhaserStyle* row = nullptr;
        float resonance[2] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
        float feedback[2] {}, wet[2] {};
    };
    Memo memo;

    AnalogState analog {};

    Ramp inputGain, outputGain, mix, frequency, resonance;

    // Step source.
    float stepLevel = 0.0f, stepValue = 0.0f, stepTarget = 0.0f;
    bool armed = true;
    int stepCount = 0;

    JUCE_DECLARE_NON_COPYABLE (SwirlEffect)
};
} // namespace lumvar
