#pragma once

#include "dsp/Biquad.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** The tube stages' transfer: soft towards +0.665, almost linear and then hard at -0.4553. Finite for any input. */
float tubeCurve (float x) noexcept;

/** A two-stage valve preamplifier at twice the rate, with a bass shelf and treble bell in front and optional hiss. */
class ValveEffect : public Effect
{
public:
    ValveEffect (ModulationEngine& engine, juce::String prefix);
    ~ValveEffect() override;

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }
    double getTailSeconds() const override { return 0.05; }

    static constexpr int calibrationPoints = 48;
    /** One steady-state output cycle of the two stages for a sine of the level, for the picture. */
    static void calibrate (float level, float inputGain, float outputGain, float out[calibrationPoints]);

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Tube
    {
        double bias1 = 0.0, bias2 = 0.0;
        double in1 = 0.0, out1 = 0.0, in2 = 0.0, out2 = 0.0;   // DC blockers' previous input and output
    };

    struct Hiss
    {
        juce::Random random;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, lastPink = 0.0f, lastOut = 0.0f;
    };

    void designTone (float bassDb, float trebleDb);
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int channels, float trim, float hissLevel);

    ParameterView params;
    double sampleRate = 48000.0;
    int latency = 0;
    int preparedBlock = 0;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::AudioBuffer<float> work;   // wet left, wet right, dry left, dry right
    std::vector<float> outputGains;   // one per base-rate sample of a chunk

    std::array<Biquad<double>, 2> bass {}, treble {};
    float lastBass = 1.0e9f, lastTreble = 1.0e9f;

    std::array<Tube, 2> tubes {};
    double dcCoefficient = 0.0;
    Ramp inputGain, outputGain, mix;

    std::array<Hiss, 2> hiss {};
    float hissCoefficient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ValveEffect)
};
} // namespace lumvar
