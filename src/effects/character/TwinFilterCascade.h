#pragma once

#include "dsp/FastMath.h"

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

/** The band state's soft limit: linear up to 0.7 clip, then a tanh knee that approaches clip. The knee's tanh
    is the branch-free one, within two float steps of the library's. */
inline float saturateState (float v, float clip) noexcept
{
    const float e = 0.7f * clip;
    const float a = std::abs (v);
    if (a <= e)
        return v;
    const float d = clip - e;
    return std::copysign (e + d * tanhBranchFree ((a - e) / d), v);
}

/** One sample through the first `stages` stages of a cascade of one shape. The leak adds a little of the input
    to high-pass and band-reject outputs. The saturation acts on the stored state only, after the stage's output
    is formed. */
template <int shape>
inline float processCascadeOf (CascadeState& s, float a, const CascadeCoefficients& c, int stages, float clip,
                               bool leak) noexcept
{
    const float x0 = a;
    for (int i = 0; i < stages; ++i)
    {
        const float diff = a - s.ic2[i];
        const float band = c.a1 * s.ic1[i] + c.a2 * diff;
        const float low = s.ic2[i] + c.a2 * s.ic1[i] + c.a3 * diff;
        s.ic1[i] = saturateState (2.0f * band - s.ic1[i], clip);
        s.ic2[i] = 2.0f * low - s.ic2[i];
        if constexpr (shape == lowPassShape)
            a = low;
        else if constexpr (shape == bandPassShape)
            a = c.k * band;
        else if constexpr (shape == highPassShape)
            a = a - c.k * band - low;
        else
            a = a - c.k * band;
    }
    if constexpr (shape == highPassShape || shape == bandRejectShape)
        if (leak)
            a += 0.045f * x0;
    return a;
}

inline float processCascade (CascadeState& s, float a, const CascadeCoefficients& c, int stages, int shape,
                             float clip, bool leak) noexcept
{
    switch (shape)
    {
        case lowPassShape:   return processCascadeOf<lowPassShape> (s, a, c, stages, clip, leak);
        case bandPassShape:  return processCascadeOf<bandPassShape> (s, a, c, stages, clip, leak);
        case highPassShape:  return processCascadeOf<highPassShape> (s, a, c, stages, clip, leak);
        default:             return processCascadeOf<bandRejectShape> (s, a, c, stages, clip, leak);
    }
}
/** Samples per design: a filter's coefficients and gains hold for runs of this many samples. */
constexpr int cascadeRun = 8;

/** One channel's part of a run of a filter's cascade: out = cascade (in x trim) x makeUp, sample i taking the
    coefficients and gains at i / cascadeRun of their arrays. */
struct CascadeChannel
{
    CascadeState* state;
    const float* in;
    float* out;
    const CascadeCoefficients* coefficients;
    const float* trim;
    const float* makeUp;
};

/** Samples of one or two channels through a filter's cascade, the shape and the stage count chosen once for the
    call. Two channels go side by side through one recursion, each with the results it would have alone. Its own
    file keeps the saturation's rare knee a branch: the effect's file is built without trapping maths, which would
    have the knee worked out for every stage and sample. */
void runCascade (const CascadeChannel* channels, int numChannels, int len, int stages, int shape, float clip,
                 bool leak) noexcept;
} // namespace lumvar
