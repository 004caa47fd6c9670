#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace lumvar
{
/** One trapezoidal (zero-delay-feedback) state-variable stage: the low-pass, band-pass, normalised band-pass,
    high-pass and notch all come from the same two integrator states. Each channel uses only its own states. */
struct SvfStage
{
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 1.4142135f;   // damping, 1 / Q
    float s1[2] {};
    float s2[2] {};

    struct Out
    {
        float band, low;
    };

    /** Advances channel c by one sample and gives its band-pass and low-pass outputs. */
    Out tick (float x, int c) noexcept
    {
        const float d = x - s2[c];
        const float band = a1 * s1[c] + a2 * d;
        const float low = s2[c] + a2 * s1[c] + a3 * d;
        s1[c] = 2.0f * band - s1[c];
        s2[c] = 2.0f * low - s2[c];
        return { band, low };
    }

    /** Unity gain at the centre. */
    float normalisedBand (float x, int c) noexcept { return k * tick (x, c).band; }
    float lowpass (float x, int c) noexcept { return tick (x, c).low; }
    float highpass (float x, int c) noexcept
    {
        const auto o = tick (x, c);
        return x - k * o.band - o.low;
    }

    void clear() noexcept
    {
        s1[0] = s1[1] = 0.0f;
        s2[0] = s2[1] = 0.0f;
    }
};

/** Designs a stage for a frequency (held within 20 Hz and 0.499 x the rate, so the tangent stays finite) and a Q
    (at least 0.05). Leaves the states alone. */
inline void SvfCoefficients (SvfStage& stage, float frequency, float q, double sampleRate) noexcept
{
    const float f = frequency < 20.0f ? 20.0f : std::min (frequency, (float) (0.499 * sampleRate));
    const float g = std::tan (3.14159265f * f / (float) sampleRate);
    stage.k = 1.0f / std::max (q, 0.05f);
    stage.a1 = 1.0f / ((stage.k + g) * g + 1.0f);
    stage.a2 = stage.a1 * g;
    stage.a3 = stage.a2 * g;
}
/** A state-variable section in the library's TPT form, operation for operation, so that its output is the
    library filter's to the bit; its state is in the open, so a block runs with it in registers and two channels'
    sections run side by side in the lanes of one register. */
struct TptSection
{
    using Type = juce::dsp::StateVariableTPTFilterType;

    Type type = Type::lowpass;
    float g = 0.0f, gR = 0.0f, h = 0.0f;   // gR is g + R2, the sum the library makes every sample
    float s1 = 0.0f, s2 = 0.0f;
    float cutoff = -1.0f, resonance = -1.0f;   // what g, gR and h were made from, at rate
    double rate = 0.0;

    /** The coefficients are made again only when cutoff, resonance or rate moved. */
    void set (Type newType, float newCutoff, float newResonance, double sampleRate) noexcept
    {
        type = newType;
        if (newCutoff == cutoff && newResonance == resonance && sampleRate == rate)
            return;
        cutoff = newCutoff;
        resonance = newResonance;
        rate = sampleRate;
        // The library's coefficients, with the same conversions.
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / rate));
        const float r2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
        gR = g + r2;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float processSample (float x) noexcept
    {
        float y = 0.0f;
        withType (type, [&] (auto t) { y = step<decltype (t)::value> (x, g, gR, h, s1, s2); });
        return y;
    }

    void run (float* data, int n) noexcept
    {
        // The state in locals, which the stores into the buffer cannot alias.
        float a = s1, b = s2;
        const float cg = g, cgR = gR, ch = h;
        withType (type, [&] (auto t)
        {
            for (int i = 0; i < n; ++i)
                data[i] = step<decltype (t)::value> (data[i], cg, cgR, ch, a, b);
        });
        s1 = a;
        s2 = b;
    }

    /** Two sections of one type, left in lane 0 and right in lane 1; right alone may be null. */
    static void runPair (TptSection& l, TptSection* r, float* left, float* right, int n) noexcept;

private:
    template <int kind, typename T>
    static inline __attribute__ ((always_inline)) T step (T x, T g, T gR, T h, T& s1, T& s2) noexcept
    {
        const T yHP = h * (x - s1 * gR - s2);
        const T yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const T yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        if constexpr (kind == (int) Type::highpass)
            return yHP;
        else if constexpr (kind == (int) Type::bandpass)
            return yBP;
        else
            return yLP;
    }

    /** f with the section type as a constant. */
    template <typename Body>
    static inline __attribute__ ((always_inline)) void withType (Type t, Body&& f)
    {
        if (t == Type::highpass)
            f (std::integral_constant<int, (int) Type::highpass> {});
        else if (t == Type::bandpass)
            f (std::integral_constant<int, (int) Type::bandpass> {});
        else
            f (std::integral_constant<int, (int) Type::lowpass> {});
    }
};
} // namespace lumvar
