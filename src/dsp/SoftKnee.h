#pragma once

#include <algorithm>
#include <cmath>

namespace lumvar
{
/** (1 + q)^-a for q >= 0, the divisor of the x / (1 + |x|^k)^(1/k) saturators and companders.

    Per-sample callers spend most of their time at small q, where the binomial series is exact to float
    rounding: seriesLimit (a) gives the q below which four terms leave a remainder under 1e-8. */
struct OnePlusPower
{
    float a = 1.0f;
    float limit = 0.0f;

    static OnePlusPower of (float exponent) noexcept
    {
        const double e = exponent;
        // The fifth term a (a + 1) (a + 2) (a + 3) / 24 q^4 held under 1e-8.
        const double c = std::abs (e * (e + 1.0) * (e + 2.0) * (e + 3.0)) / 24.0;
        const double q = c > 0.0 ? std::pow (1.0e-8 / c, 0.25) : 0.01;
        return { exponent, (float) std::min (q, 0.01) };
    }

    float operator() (float q) const noexcept
    {
        if (q < limit)
            return 1.0f - a * q * (1.0f - (a + 1.0f) * 0.5f * q * (1.0f - (a + 2.0f) * (1.0f / 3.0f) * q));
        return std::pow (1.0f + q, -a);
    }
};
} // namespace lumvar
