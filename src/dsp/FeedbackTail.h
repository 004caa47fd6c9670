#pragma once

#include <cmath>

namespace lumvar
{
/** How long a feedback loop keeps sounding after its input stops: the passes until it has fallen by 60 dB, plus
    one. Loop seconds is the time of one pass, feedback the linear gain of one pass (its sign is ignored); a gain
    at or above 0.9999 counts as endless. */
inline double feedbackTailSeconds (double loopSeconds, double feedback) noexcept
{
    if (loopSeconds <= 0.0)
        return 0.0;
    const double g = std::abs (feedback);
    if (g < 0.001)
        return loopSeconds;
    if (g >= 0.9999)
        return 1000000.0;
    return (std::log (0.001) / std::log (g) + 1.0) * loopSeconds;
}
} // namespace lumvar
