#pragma once

#include <cmath>

namespace lumvar
{
/** tanh through one exponential, cheaper than the library's: exact at the limits, within a few float steps
    elsewhere (about 1e-7 absolute near 0). */
inline float tanhViaExp (float x) noexcept { return 1.0f - 2.0f / (std::exp (2.0f * x) + 1.0f); }
} // namespace lumvar
