#pragma once

#include <cmath>

namespace lumvar
{
/** A fourth-order Linkwitz-Riley filter on two channels at once, in the arithmetic of juce::dsp::LinkwitzRileyFilter
    (same coefficients, same order of operations, so the same bits), without its per-sample calls and channel
    look-ups: callers copy it into a local, run a block through it and copy it back, so the state stays in
    registers and the two channels' steps can share vector instructions. */
struct LinkwitzRileyPair
{
    float g = 0.0f, r2 = 0.0f, h = 0.0f;
    float s1[2] {}, s2[2] {}, s3[2] {}, s4[2] {};

    void setCutoff (double sampleRate, float hz) noexcept
    {
        g = (float) std::tan (3.14159265358979323846 * hz / sampleRate);
        r2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + r2 * g + g * g));
    }

    void reset() noexcept
    {
        for (int c = 0; c < 2; ++c)
            s1[c] = s2[c] = s3[c] = s4[c] = 0.0f;
    }

    /** The low-pass output and its complement, as the filter's two-output processSample. */
    void split (int c, float x, float& low, float& high) noexcept
    {
        const float yH = (x - (r2 + g) * s1[c] - s2[c]) * h;
        const float yB = g * yH + s1[c];
        s1[c] = g * yH + yB;
        const float yL = g * yB + s2[c];
        s2[c] = g * yB + yL;

        const float yH2 = (yL - (r2 + g) * s3[c] - s4[c]) * h;
        const float yB2 = g * yH2 + s3[c];
        s3[c] = g * yH2 + yB2;
        const float yL2 = g * yB2 + s4[c];
        s4[c] = g * yB2 + yL2;

        low = yL2;
        high = yL - r2 * yB + yH - yL2;
    }

    /** The all-pass of the same corner, as the filter's processSample of the all-pass type. */
    float allpass (int c, float x) noexcept
    {
        const float yH = (x - (r2 + g) * s1[c] - s2[c]) * h;
        const float yB = g * yH + s1[c];
        s1[c] = g * yH + yB;
        const float yL = g * yB + s2[c];
        s2[c] = g * yB + yL;
        return yL - r2 * yB + yH;
    }
};
} // namespace lumvar
