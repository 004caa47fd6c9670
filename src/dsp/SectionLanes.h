#pragma once

namespace lumvar
{
/** One second-order section run on four signals at once, y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y,
    laid out lane by lane so that the compiler runs each step as one vector operation. Callers with two
    signals leave lanes 2 and 3 at zero. The arithmetic is a scalar section's, in the same order. */
struct SectionLanes
{
    static constexpr int lanes = 4;
    alignas (16) float b0[lanes] { 1.0f, 1.0f, 1.0f, 1.0f }, b1[lanes] {}, b2[lanes] {}, a1[lanes] {}, a2[lanes] {};
    alignas (16) float s1[lanes] {}, s2[lanes] {};

    /** The same coefficients on every lane. */
    void set (float n0, float n1, float n2, float d1, float d2) noexcept
    {
        for (int l = 0; l < lanes; ++l)
        {
            b0[l] = n0;
            b1[l] = n1;
            b2[l] = n2;
            a1[l] = d1;
            a2[l] = d2;
        }
    }

    void process (float (&v)[lanes]) noexcept
    {
        for (int l = 0; l < lanes; ++l)
        {
            const float x = v[l];
            const float y = b0[l] * x + s1[l];
            s1[l] = b1[l] * x - a1[l] * y + s2[l];
            s2[l] = b2[l] * x - a2[l] * y;
            v[l] = y;
        }
    }

    void clear() noexcept
    {
        for (int l = 0; l < lanes; ++l)
            s1[l] = s2[l] = 0.0f;
    }
};
} // namespace lumvar
