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
} // namespace lumvar
