#pragma once

#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

/*
    Branch-free float trigonometry for per-bin and per-sample loops. Every function is a plain expression of
    selects, so a loop of them vectorises (build its source with -fno-math-errno -fno-trapping-math, which change
    no value). Errors against the exact result: atan2 below 3e-7 rad; sin and cos below 1e-7 up to |x| = 4000 and
    1e-6 up to 10^5. The library's float atan2 and sin are within 2.5e-7 and 3e-8.
*/
namespace lumvar
{
/** floor, exact for every float (zeros, NaN and infinities too). */
inline float floorFast (float x) noexcept
{
    constexpr float integral = 8388608.0f;   // 2^23: from here on every float is an integer
    const float clamped = std::min (integral, std::max (-integral, x));   // NaN lands on -2^23
    const float t = (float) (int) clamped;
    const float f = t > clamped ? t - 1.0f : t;
    return std::abs (x) < integral && x != 0.0f ? f : x;
}

/** Nearest integer, halves to even, for |x| below 2^22. */
inline float roundSmall (float x) noexcept
{
    constexpr float shifter = 12582912.0f;   // 1.5 * 2^23: the sum keeps no fraction bits
    return (x + shifter) - shifter;
}

/** atan2 (y, x) in [-pi, pi], with the library's signs at zeros and on the negative real axis. */
inline float atan2Fast (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);
    const float hi = std::max (ax, ay), lo = std::min (ax, ay);
    // Angles above pi / 8 turn back by pi / 4, so that the polynomial only sees |z| <= tan (pi / 8).
    const bool upper = lo > 0.41421356f * hi;
    const float z = (upper ? lo - hi : lo) / (upper ? lo + hi : (hi > 0.0f ? hi : 1.0f));
    const float z2 = z * z;
    float r = (((8.05374449538e-2f * z2 - 1.38776856032e-1f) * z2 + 1.99777106478e-1f) * z2 - 3.33329491539e-1f)
                  * z2 * z
              + z;
    r += upper ? 0.78539819f : 0.0f;
    r = ay > ax ? 1.5707964f - r : r;
    r = x < 0.0f ? 3.1415927f - r : r;
    return std::copysign (r, y);
}

/** sin and cos of one angle; |x| below about 10^5. */
inline void sinCosFast (float x, float& sine, float& cosine) noexcept
{
    const float q = roundSmall (x * 0.63661977f);
    const int quadrant = (int) q;
    // pi / 2 in three parts, the first two short enough that q times them is exact.
    const float r = ((x - q * 1.5703125f) - q * 4.837512969970703125e-4f) - q * 7.54978995489188216e-8f;
    const float z = r * r;
    const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
                    - 0.5f * z + 1.0f;
    const bool swap = (quadrant & 1) != 0;
    const float s0 = swap ? c : s;
    const float c0 = swap ? s : c;
    sine = (quadrant & 2) != 0 ? -s0 : s0;
    cosine = ((quadrant + 1) & 2) != 0 ? -c0 : c0;
}

/** sinCosFast lane by lane: the same operations in the same order, so each lane is the scalar result bit for bit
    where neither contracts into FMA; |x| below about 10^5. */
inline void sinCosFastLanes (FloatLanes4 x, FloatLanes4& sine, FloatLanes4& cosine) noexcept
{
    using Lanes = FloatLanes4;
    using Ints = IntLanes4;
    constexpr float shifter = 12582912.0f;
    const Lanes q = (x * 0.63661977f + shifter) - shifter;
    const Ints quadrant = __builtin_convertvector (q, Ints);
    const Lanes r = ((x - q * 1.5703125f) - q * 4.837512969970703125e-4f) - q * 7.54978995489188216e-8f;
    const Lanes z = r * r;
    const Lanes s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const Lanes c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
                    - 0.5f * z + 1.0f;
    const Ints swap = (quadrant & 1) != 0;
    const Lanes s0 = swap ? c : s;
    const Lanes c0 = swap ? s : c;
    sine = (quadrant & 2) != 0 ? -s0 : s0;
    cosine = ((quadrant + 1) & 2) != 0 ? -c0 : c0;
}

/** sin, lane by lane (as sinCosFast's sine, same error); |x| below about 10^5. */
inline FloatLanes4 sinFastLanes (FloatLanes4 x) noexcept
{
    FloatLanes4 sine, cosine;
    sinCosFastLanes (x, sine, cosine);
    return sine;
}

/**
    (float) std::sin (pi x) for x in 0..1, lane by lane, bit for bit. An even polynomial in x - 1/2 (its cosine
    series to the 18th power) is within 4e-15 of the sine, so rounding it to float gives the library's result unless
    that lies within 1e-14 of halfway between two floats; there, and at results below about 1e-7, the library's sine
    is taken (some 1 lane in 10^6 on moving phases). x = 0 gives 0 without it.
*/
inline void sinPiUnitLanes (DoubleLanes2 x, float& sine0, float& sine1) noexcept
{
    constexpr double c[] = { 1.0, -4.934802200544679, 4.058712126416768, -1.3352627688545893, 0.23533063035889312,
                             -0.02580689139001405, 0.001929574309403922, -0.00010463810492484565,
                             4.303069587032944e-06, -1.387895246221376e-07 };   // (-pi^2)^k / (2k)!
    const DoubleLanes2 u = x - 0.5;
    const DoubleLanes2 z = u * u;
    DoubleLanes2 r = { c[9], c[9] };
    for (int k = 8; k >= 0; --k)
        r = r * z + c[k];
    constexpr double margin = 1.0e-14;
    float near[2], below[2], above[2];
    for (int k = 0; k < 2; ++k)
    {
        near[k] = (float) r[k];
        below[k] = (float) (r[k] - margin);
        above[k] = (float) (r[k] + margin);
    }
    const auto lane = [&] (int k) {
        if (below[k] == above[k])
            return near[k];
        return x[k] == 0.0 ? 0.0f : (float) std::sin (3.14159265358979323846 * x[k]);
    };
    sine0 = lane (0);
    sine1 = lane (1);
}
} // namespace lumvar
