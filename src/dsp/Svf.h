#pragma once

#include <algorithm>
#include <cmath>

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
} // namespace lumvar
