#pragma once

#include <cmath>

namespace lumvar
{
/** One trapezoidal state-variable stage's coefficients; every stage of a cascade shares them. */
struct CascadeCoefficients
{
    float g = 0.0f;
    float k = 1.0f;   // damping, 1 / stage quality (negative past the top of the resonance range)
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
};

/** The integrator states of one filter's four stages on one channel. */
struct CascadeState
{
    float ic1[4] {};
    float ic2[4] {};

    void clear() noexcept
    {
        for (int i = 0; i < 4; ++i)
            ic1[i] = ic2[i] = 0.0f;
    }
};

enum CascadeShape { lowPassShape = 0, bandPassShape, highPassShape, bandRejectShape };

/** The stage for a frequency (held within 5 Hz and 0.49 fs) and a stage quality; above 1e6 the damping turns
    slightly negative, so the stage rings and only the saturation of its band state holds it. */
CascadeCoefficients designStage (float frequency, float stageQuality, double sampleRate) noexcept;

/** The band state's soft limit: linear up to 0.7 clip, then a tanh knee that approaches clip. */
inline float saturateState (float v, float clip) noexcept
{
    const float e = 0.7f * clip;
    const float a = std::abs (v);
    if (a <= e)
        return v;
    const float d = clip - e;
    return std::copysign (e + d * std::tanh ((a - e) / d), v);
}

/** One sample through the first `stages` stages. The leak adds a little of the input to high-pass and
    band-reject outputs. The saturation acts on the stored state only, after the stage's output is formed. */
inline float processCascade (CascadeState& s, float a, const CascadeCoefficients& c, int stages, int shape,
                             float clip, bool leak) noexcept
{
    const float x0 = a;
    for (int i = 0; i < stages; ++i)
    {
        const float diff = a - s.ic2[i];
        const float band = c.a1 * s.ic1[i] + c.a2 * diff;
        const float low = s.ic2[i] + c.a2 * s.ic1[i] + c.a3 * diff;
        s.ic1[i] = saturateState (2.0f * band - s.ic1[i], clip);
        s.ic2[i] = 2.0f * low - s.ic2[i];
        switch (shape)
        {
            case lowPassShape:   a = low; break;
            case bandPassShape:  a = c.k * band; break;
            case highPassShape:  a = a - c.k * band - low; break;
            default:             a = a - c.k * band; break;
        }
    }
    if (leak && (shape == highPassShape || shape == bandRejectShape))
        a += 0.045f * x0;
    return a;
}
} // namespace lumvar
