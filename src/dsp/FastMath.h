#pragma once

#include "dsp/Lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

/** 2^(x log2 e) from a degree-6 series on the fraction and the integer put into the exponent bits; x is
    clamped to -87 .. 87, so the result is always a normal float. Inline and branch-free, so that the gate loops
    vectorise. */
inline float fastExp (float x) noexcept
{
    x = std::min (std::max (x, -87.0f), 87.0f);
    const float a = x * 1.442695f;
    int n = (int) a;
    n -= (int) (a < (float) n);   // floor, exact for this range
    const float f = a - (float) n;
    const float p = ((((((0.0001540353f * f + 0.0013333558f) * f + 0.009618129f) * f + 0.05550411f) * f
                        + 0.2402265f) * f + 0.6931472f) * f + 1.0f);
    return std::bit_cast<float> (std::bit_cast<std::int32_t> (p) + n * (1 << 23));
}

inline float fastSigmoid (float x) noexcept { return 1.0f / (1.0f + fastExp (-x)); }

inline float fastTanh (float x) noexcept
{
    const float e = fastExp (-2.0f * std::abs (x));
    return std::copysign ((1.0f - e) / (1.0f + e), x);
}

/** Coarser log2 and exp2, for per-sample control paths: log2 within 2e-6, exp2 within 3e-6 relative (a few
    millionths of a dB); the library's calls cost several times more. */
inline float log2Coarse (float x) noexcept   // for x > 0
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    int exponent = (int) ((bits >> 23) & 255u) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    // Selects rather than a branch: on noise the side of the square root is a coin toss.
    const bool high = m > 1.41421356f;
    m = high ? 0.5f * m : m;
    exponent = high ? exponent + 1 : exponent;
    // 2 atanh (t) / ln 2 to the fifth power of t = (m - 1) / (m + 1), |t| below 0.172.
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    return (float) exponent + t * (2.88539008f + t2 * (0.961796694f + t2 * 0.577078016f));
}

inline float exp2Coarse (float x) noexcept
{
    x = x > -126.0f ? (x < 126.0f ? x : 126.0f) : -126.0f;   // also sends a NaN to the bottom
    const int i = (int) (x + 126.5f) - 126;                    // nearest whole number
    const float f = x - (float) i;                              // -0.5 .. 0.5
    const float p = 1.0f + f * (0.693147181f + f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f
                        + f * 0.00133335581f))));
    const std::uint32_t bits = (std::uint32_t) (i + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// Lanes wider than the baseline's registers pass only between inlined functions here, so GCC's note on their
// calling convention does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** log2Fast on float lanes of any width: the same steps, the same floats lane by lane. */
template <typename V>
__attribute__ ((always_inline)) inline V log2FastLanes (V x) noexcept
{
    using B = typename LaneBitsOf<V>::type;
    const auto bits = (B) x;
    V m = (V) ((bits & 0x007fffff) | 0x3f800000);
    V e = __builtin_convertvector ((bits >> 23) - 127, V);
    const auto high = lanesAbove (m, V {} + 1.41421356f);
    m = lanesPick (high, 0.5f * m, m);
    e = lanesPick (high, e + 1.0f, e);
    const V s = (m - 1.0f) / (m + 1.0f), s2 = s * s;
    return e + s * (2.88539008f + s2 * (0.961796694f + s2 * (0.577078016f + s2 * (0.412198583f + s2 * 0.320598898f))));
}

/** exp2Fast on float lanes of any width, y clamped to -126..126. */
template <typename V>
__attribute__ ((always_inline)) inline V exp2FastLanes (V y) noexcept
{
    using B = typename LaneBitsOf<V>::type;
    y = lanesPick (lanesAbove (V {} - 126.0f, y), V {} - 126.0f, y);
    y = lanesPick (lanesAbove (y, V {} + 126.0f), V {} + 126.0f, y);
    const V n = (y + 12582912.0f) - 12582912.0f;   // nearest integer
    const V f = (y - n) * 0.693147181f;
    const V p = 1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6.0f + f * (1.0f / 24.0f + f * (1.0f / 120.0f
                + f * (1.0f / 720.0f + f * (1.0f / 5040.0f)))))));
    return p * (V) ((__builtin_convertvector (n, B) + 127) << 23);
}

// The network gates on sums scaled beforehand for base 2 (see the overload's network), any lane width: exact
// divisions, which leave the multiply-add ports to the products around them, and a shortened exponential.

/** fastExp's clamp on its argument, in base 2. */
inline constexpr float exp2GateLimit = 87.0f * 1.442695f;

/** 2^a for a in -125.6 .. 125.6. The degree-5 series is fastExp's degree-6 one economised (its x^6 term traded
    for a Chebyshev polynomial): within 9e-8 relative of it over the fraction, about a float step. The fraction
    (which may round up to 1 for an a just below a whole number, the same value within a float step) and the
    scaling by 2^n, exact as the result stays a normal float, use no multiply-add port. */
template <typename V>
__attribute__ ((always_inline)) inline V exp2GateLanes (V a) noexcept
{
    using B = typename LaneBitsOf<V>::type;
    B whole;
    const V f = a - lanesFloor (a, whole);
    V p = lanesFma (V {} + 0.00179546163f, f, V {} + 0.00909825973f);
    p = lanesFma (p, f, V {} + 0.0557736717f);
    p = lanesFma (p, f, V {} + 0.240163326f);
    p = lanesFma (p, f, V {} + 0.693152606f);
    p = lanesFma (p, f, V {} + 0.99999994f);
    return (V) ((B) p + (whole << 23));
}

/** 1 / (1 + 2^a) for a = -x log2 e: fastSigmoid (x), with fastExp's clamp. */
template <typename V>
__attribute__ ((always_inline)) inline V sigmoidGateLanes (V a) noexcept
{
    a = lanesMin (lanesMax (a, V {} - exp2GateLimit), V {} + exp2GateLimit);
    return 1.0f / (1.0f + exp2GateLanes (a));
}

/** fastTanh (x) for a = 2 x log2 e: (1 - e) / (1 + e) with e = 2^-|a|, and the sign of a. */
template <typename V>
__attribute__ ((always_inline)) inline V tanhGateLanes (V a) noexcept
{
    using B = typename LaneBitsOf<V>::type;
    const B sign = (B) lanesOf<V> (-0.0f);
    const V e = exp2GateLanes (lanesMax ((V) ((B) a | sign), V {} - exp2GateLimit));
    const V t = (1.0f - e) / (1.0f + e);
    return (V) ((B) t | ((B) a & sign));
}
#pragma GCC diagnostic pop
} // namespace lumvar
