#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace lumvar
{
class ModulationEngine;

/** Four-band equaliser: low shelf, two bells, high shelf, then an optional console stage with drive. */
class ParametricEQ : public Effect
{
public:
    ParametricEQ (ModulationEngine& engine, juce::String prefix);
    ~ParametricEQ() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

    static constexpr int numBands = 4;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Band
    {
        juce::dsp::IIR::Filter<float> filterLeft, filterRight;
        juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
        Smoother freqSmoother, gainSmoother, qSmoother;
        float lastFreq = -1.0f, lastGain = 1.0e9f, lastQ = -1.0f;
    };

    /** The band's biquad as (b0, b1, b2, a0, a1, a2) for a frequency in Hz, a gain in dB and a Q. */
    std::array<float, 6> design (int band, float hz, float db, float q) const;
    void runConsole (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    std::array<Band, numBands> bands;
    Smoother driveSmoother;
    float lastInput[2] {};
    float lastOutput[2] {};
    float dcCoefficient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ParametricEQ)
};
} // namespace lumvar
