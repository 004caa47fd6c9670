#pragma once

#include <cmath>

namespace lumvar
{
/** Passes |x| up to the knee, (1 - softness) x ceiling, then bends it toward the ceiling with a tanh; softness 0
    clips hard. Never exceeds the ceiling in magnitude. */
inline float softClip (float x, float ceiling, float softness) noexcept
{
    const float knee = (1.0f - softness) * ceiling;
    const float magnitude = std::abs (x);
    if (magnitude <= knee)
        return x;
    const float width = ceiling - knee;
    const float bent = width > 1.0e-6f ? knee + std::tanh ((magnitude - knee) / width) * width : ceiling;
    return x < 0.0f ? -bent : bent;
}
} // namespace lumvar
