#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace lumvar
{
/** tanh through one exponential, cheaper than the library's: exact at the limits, within a few float steps
    elsewhere (about 1e-7 absolute near 0). */
inline float tanhViaExp (float x) noexcept { return 1.0f - 2.0f / (std::exp (2.0f * x) + 1.0f); }

/** tanh within about two float steps of the library's everywhere (relative, so quiet signals keep their
    precision), branch-free so loops over it vectorise: t / (t + 2) with t = e^(2|x|) - 1 from a reduced
    argument, exact 0 at 0 and +-1 beyond |x| = 9, where tanh rounds to 1 anyway. */
inline float tanhBranchFree (float x) noexcept
{
    const float y = 2.0f * std::min (std::abs (x), 9.0f);
    // Round to nearest by the 1.5 * 2^23 shift, which vectorises where nearbyint needs SSE4.1.
    const float n = (y * 1.44269504f + 12582912.0f) - 12582912.0f;
    // y = n ln2 + r, |r| <= ln2 / 2, in two steps so r keeps its low bits.
    const float r = (y - n * 0.693145752f) - n * 1.42860677e-6f;
    // e^r - 1 by its series; the next term is below a float step of the result for |r| <= ln2 / 2.
    const float p = r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                    + r * (1.0f / 720.0f + r * (1.0f / 5040.0f + r * (1.0f / 40320.0f))))))));
    const float scale = std::bit_cast<float> (((std::int32_t) n + 127) << 23);
    const float t = scale * p + (scale - 1.0f);
    return std::copysign (t / (t + 2.0f), x);
}
/** log2 x for positive normal x, within about 2e-7 absolute beyond the float step of the result; branch-free. The exponent comes from the bits, the
    mantissa (taken to [0.707, 1.414)) through five terms of the atanh series. */
inline float log2Fast (float x) noexcept
{
    const auto bits = std::bit_cast<std::int32_t> (x);
    float m = std::bit_cast<float> ((bits & 0x007fffff) | 0x3f800000);
    float e = (float) ((bits >> 23) - 127);
    const bool high = m > 1.41421356f;
    m = high ? 0.5f * m : m;
    e = high ? e + 1.0f : e;
    const float s = (m - 1.0f) / (m + 1.0f), s2 = s * s;
    return e + s * (2.88539008f + s2 * (0.961796694f + s2 * (0.577078016f + s2 * (0.412198583f + s2 * 0.320598898f))));
}

/** 2^y within about 2e-7 relative for -126 <= y <= 126 (clamped there); branch-free. */
inline float exp2Fast (float y) noexcept
{
    y = std::min (std::max (y, -126.0f), 126.0f);
    const float n = (y + 12582912.0f) - 12582912.0f;   // nearest integer
    const float f = (y - n) * 0.693147181f;
    const float p = 1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6.0f + f * (1.0f / 24.0f + f * (1.0f / 120.0f
                    + f * (1.0f / 720.0f + f * (1.0f / 5040.0f)))))));
    return p * std::bit_cast<float> (((std::int32_t) n + 127) << 23);
}
} // namespace lumvar
