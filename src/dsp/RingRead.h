#pragma once

#include <algorithm>
#include <cmath>

namespace lumvar
{
/** A Catmull-Rom read of a ring `delay` samples behind the newest sample (the one at writePos). No tap reads
    past the newest sample, a negative delay counts as 0, and positions before the ring's start wrap. */
inline float ringReadCubic (const float* ring, int length, int writePos, double delay) noexcept
{
    const double x = writePos - std::max (delay, 0.0);
    const double base = std::floor (x);
    const float t = (float) (x - base);
    const int b = (int) base;
    const auto tap = [&] (int m)
    {
        m = std::min (writePos, m);
        if (m < 0)
            m = m + length >= 0 ? m + length : (m % length + length) % length;
        return ring[m];
    };
    const float ym1 = tap (b - 1), y0 = tap (b), y1 = tap (b + 1), y2 = tap (b + 2);
    return y0 + t * (0.5f * (y1 - ym1) + t * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) + t * (1.5f * (y0 - y1) + 0.5f * (y2 - ym1))));
}
} // namespace lumvar
