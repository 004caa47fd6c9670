#pragma once

namespace lumvar
{
/** The Sylvester-ordered Hadamard transform of order 8 in place, unnormalised (scale by 1 / sqrt 8 for an
    orthonormal mix): two 4-point butterflies on 0-3 and 4-7, then their sums into 0-3 and differences into 4-7. */
inline void hadamard8 (float* v) noexcept
{
    for (int half = 0; half < 8; half += 4)
    {
        float* h = v + half;
        const float s0 = h[0] + h[1], d0 = h[0] - h[1], s1 = h[2] + h[3], d1 = h[2] - h[3];
        h[0] = s0 + s1;
        h[1] = d0 + d1;
        h[2] = s0 - s1;
        h[3] = d0 - d1;
    }
    for (int k = 0; k < 4; ++k)
    {
        const float a = v[k], b = v[k + 4];
        v[k] = a + b;
        v[k + 4] = a - b;
    }
}
} // namespace lumvar
