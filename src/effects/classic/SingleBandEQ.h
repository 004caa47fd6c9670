#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** The three bands, in type order: low shelf (type 27), bell (28), high shelf (29). */
enum class SingleBandEQBand { lowShelf, bell, highShelf };

/** One equaliser band on a trapezoidal state-variable filter. */
class SingleBandEQ : public Effect
{
public:
    struct Coefficients
    {
        double g = 0.0, k = 1.0;
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
    };

    SingleBandEQ (ModulationEngine& engine, juce::String prefix, SingleBandEQBand band);

    static void addParameters (params::Layout&, const juce::String& prefix, SingleBandEQBand band);

    /** The band's design for mode 0 low shelf, 1 bell, 2 high shelf (any other: flat); stateless, so the pictures may call it from any thread. */
    static Coefficients designCoefficients (int mode, double sampleRate, double frequency, double gainDb, double q);
    /** The band's gain in dB at one frequency, from the analog prototype on the prewarped axis. */
    static float magnitudeDb (const Coefficients&, double sampleRate, double frequency);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    void design();

    int mode;
    ParameterView params;
    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> smoothedFreq { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedGain, smoothedQ;
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
    float ic1eq[2] {}, ic2eq[2] {};
};
} // namespace lumvar
