#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** Tuned feedback comb per channel (type 10): one period of delay, read through an allpass fractional delay,
    damped, tilted and low-cut inside the loop, with its length corrected for the loop filters' phase delay. */
class CombFilter : public Effect
{
public:
    CombFilter (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** One loop design: fractional delay in samples, signed feedback, damping one-pole coefficient, the output
        gain that evens out the resonance, and the four first-order stages of the tilt. */
    struct Coefficients
    {
        float delay = 2.0f;
        float feedback = 0.0f;
        float damping = 1.0f;
        float normalisation = 1.0f;
        float b0[4] { 1.0f, 1.0f, 1.0f, 1.0f };
        float b1[4] {};
        float a1[4] {};
        bool tilt = false;
    };

    /** The loop at a comb frequency (Hz), signed feedback, damping frequency (Hz) and tilt (dB per octave). */
    Coefficients designComb (double frequency, double feedback, double damping, double tilt) const noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    /** The tilt's four shelves for a slope; off (flat) at or below 0.01 dB per octave. */
    struct Tilt
    {
        float b0[4] { 1.0f, 1.0f, 1.0f, 1.0f }, b1[4] {}, a1[4] {};
        bool on = false;
    };
    Tilt designTilt (double tilt) const noexcept;
    Coefficients designLoop (double frequency, double feedback, double damping, const Tilt&) const noexcept;

    struct Channel
    {
        std::vector<float> line;
        int write = 0;
        float damping = 0.0f;
        float interpolation = 0.0f;
        float lowCut[2] {};
        float tiltIn[4] {}, tiltOut[4] {};
        Coefficients current;
    };

    float signedFeedback() const noexcept;
    double channelFrequency (int channel, double frequency, double spread) const noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    Channel channels[2];
    int delayLength = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequencyRamp { 1.0f }, dampingRamp { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackRamp, spreadRamp, tiltRamp;
    // The shelves change only with the slope, so they are kept between chunks.
    double tiltDesigned = 0.0;
    Tilt tilt;
};
} // namespace lumvar
