#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace lumvar
{
class ModulationEngine;

/** Drives the signal into one of three waveshapers at twice the sample rate, then darkens it with a tone low-pass. */
class Saturator : public Effect
{
public:
    Saturator (ModulationEngine& engine, juce::String prefix);
    ~Saturator() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    /** Butterworth low-pass at the tone's frequency, as (b0, b1, b2, 1, a1, a2). */
    std::array<float, 6> toneDesign (float toneValue) const;

    ParameterView params;

    juce::dsp::Oversampling<float> oversampler { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                 false, false };
    int latency = 0;

    /** Transposed direct form II in double: at 18 Hz a float biquad adds history-dependent rounding noise near
        -70 dBFS (more at higher rates). */
    struct HighPass
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1[2] {}, s2[2] {};

        void clear() noexcept;
        void process (float* x, int numSamples, int channel) noexcept;
    };

    Filter toneLeft, toneRight;
    Coefficients::Ptr toneCoefficients;
    HighPass highPass;
    float lastTone = 1.0e9f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveRamp;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (Saturator)
};
} // namespace lumvar
