#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/Kernels.h"

#if LUMVARA_KERNEL_TARGETS
    #include <immintrin.h>   // declares the builtins below
#endif

// The lane types of the fast-path layer (see Kernels.h): N values of one type in the compiler's vector extension.
// Arithmetic goes lane by lane in the scalar order, so a lane computes the scalar form's floats where neither
// contracts into fused multiply-adds. A type wider than the build's registers is split by the compiler, and badly
// where it must go through memory: a kernel picks its width from its KernelTag (lanesFor) rather than the widest.

// Wide lanes pass only between inlined functions, so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lumvar
{
template <typename T, int N>
struct LaneType
{
    typedef T type __attribute__ ((vector_size (sizeof (T) * N)));
};

template <int N> using FloatLanes = typename LaneType<float, N>::type;
template <int N> using IntLanes = typename LaneType<std::int32_t, N>::type;
template <int N> using UintLanes = typename LaneType<std::uint32_t, N>::type;
template <int N> using DoubleLanes = typename LaneType<double, N>::type;

using FloatLanes4 = FloatLanes<4>;
using FloatLanes8 = FloatLanes<8>;
using FloatLanes16 = FloatLanes<16>;
using IntLanes4 = IntLanes<4>;
using IntLanes8 = IntLanes<8>;
using IntLanes16 = IntLanes<16>;
using DoubleLanes2 = DoubleLanes<2>;

/** The integer lanes of the same width as V's float lanes. */
template <typename V>
struct LaneBitsOf
{
    using type = IntLanes<(int) (sizeof (V) / sizeof (float))>;
};

// Comparisons and selections on vectors wider than the build's registers compile to a branch per element; these
// forms use only arithmetic and bit operations, which compile to whole registers on any instruction set.

/** All bits set where a > b, else none (for numbers b - a is negative exactly there). */
template <typename V>
__attribute__ ((always_inline)) inline typename LaneBitsOf<V>::type lanesAbove (V a, V b) noexcept
{
    using B = typename LaneBitsOf<V>::type;
    return (B) (b - a) >> 31;
}

/** mask ? a : b per lane. */
template <typename V, typename B>
__attribute__ ((always_inline)) inline V lanesPick (B mask, V a, V b) noexcept
{
    return (V) ((mask & (B) a) | (~mask & (B) b));
}

/** a b + c per lane, rounded once: written lane by lane so that a build with fused multiply-adds makes it one
    instruction (elsewhere the library's fmaf, the same floats). */
template <typename V>
__attribute__ ((always_inline)) inline V lanesFma (V a, V b, V c) noexcept
{
    V r;
#pragma GCC unroll 16
    for (int l = 0; l < (int) (sizeof (V) / sizeof (float)); ++l)
        r[l] = __builtin_fmaf (a[l], b[l], c[l]);
    return r;
}

// floor, min and max of 8 and 16 lanes in one instruction each, through the builtins of the intrinsics: a body
// using them builds only for the instruction set that has them (a 256- or 512-bit kernel); other widths take
// arithmetic forms of the same results.

/** floor per lane for |a| below 2^31, and the same whole numbers as integers in `whole`. */
template <typename V>
__attribute__ ((always_inline)) inline V lanesFloor (V a, typename LaneBitsOf<V>::type& whole) noexcept
{
    using B = typename LaneBitsOf<V>::type;
    V n;
#if LUMVARA_KERNEL_TARGETS
    if constexpr (sizeof (V) == 32)
        n = __builtin_ia32_roundps256 (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    else if constexpr (sizeof (V) == 64)
        n = __builtin_ia32_rndscaleps_mask (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC, a, (short) -1,
                                            _MM_FROUND_CUR_DIRECTION);
    else
#endif
    {
        const B t = __builtin_convertvector (a, B);   // toward zero
        n = __builtin_convertvector (t, V);
        n = n > a ? n - 1.0f : n;
    }
    whole = __builtin_convertvector (n, B);
    return n;
}

/** The larger and the smaller lane by lane, b where either is NaN (as the processors' own max and min). */
template <typename V>
__attribute__ ((always_inline)) inline V lanesMax (V a, V b) noexcept
{
#if LUMVARA_KERNEL_TARGETS
    if constexpr (sizeof (V) == 32)
        return __builtin_ia32_maxps256 (a, b);
#endif
    return a > b ? a : b;
}

template <typename V>
__attribute__ ((always_inline)) inline V lanesMin (V a, V b) noexcept
{
#if LUMVARA_KERNEL_TARGETS
    if constexpr (sizeof (V) == 32)
        return __builtin_ia32_minps256 (a, b);
#endif
    return a < b ? a : b;
}

/** Lanes from memory of any alignment. */
template <typename V, typename T>
__attribute__ ((always_inline)) inline V loadLanes (const T* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V, typename T>
__attribute__ ((always_inline)) inline void storeLanes (T* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}
/** x in every lane, a zero's sign kept (V {} + x would make -0 a +0). */
template <typename V, typename T>
__attribute__ ((always_inline)) inline V lanesOf (T x) noexcept
{
    V v;
    for (int l = 0; l < (int) (sizeof (V) / sizeof (T)); ++l)
        v[l] = x;
    return v;
}

/** Whether every lane of a comparison's result (or a lanesAbove mask) is set. */
template <typename B>
__attribute__ ((always_inline)) inline bool allLanes (B mask) noexcept
{
    if constexpr (sizeof (B) <= 4 * sizeof (std::int32_t))
        return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
    else
    {
        // Halves ANDed down to one register's width, which stays in whole-register operations.
        using Half = IntLanes<(int) (sizeof (B) / sizeof (std::int32_t) / 2)>;
        Half part[2];
        std::memcpy (part, &mask, sizeof (mask));
        return allLanes (part[0] & part[1]);
    }
}

/** Rows of a 4 x 4 matrix of lanes become its columns. */
__attribute__ ((always_inline)) inline void transposeLanes (FloatLanes4& a, FloatLanes4& b, FloatLanes4& c, FloatLanes4& d) noexcept
{
    const FloatLanes4 t0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const FloatLanes4 t2 = __builtin_shufflevector (c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (t0, t2, 0, 1, 4, 5), b = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector (t1, t3, 0, 1, 4, 5), d = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
}

/** v[k] = { p[0][k], p[1][k], p[2][k], p[3][k] } for k < n: four signals into lanes, in whole-vector stores. */
__attribute__ ((always_inline)) inline void joinLanes (const float* const p[4], FloatLanes4* v, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        FloatLanes4 q[4];
        for (int l = 0; l < 4; ++l)
            std::memcpy (&q[l], p[l] + k, sizeof (FloatLanes4));
        transposeLanes (q[0], q[1], q[2], q[3]);
        for (int j = 0; j < 4; ++j)
            v[k + j] = q[j];
    }
    for (; k < n; ++k)
        v[k] = FloatLanes4 { p[0][k], p[1][k], p[2][k], p[3][k] };
}

/** joinLanes undone: p[l][k] = v[k][l]. */
__attribute__ ((always_inline)) inline void splitLanes (const FloatLanes4* v, float* const p[4], int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        FloatLanes4 q[4] = { v[k], v[k + 1], v[k + 2], v[k + 3] };
        transposeLanes (q[0], q[1], q[2], q[3]);
        for (int l = 0; l < 4; ++l)
            std::memcpy (p[l] + k, &q[l], sizeof (FloatLanes4));
    }
    for (; k < n; ++k)
        for (int l = 0; l < 4; ++l)
            p[l][k] = v[k][l];
}
} // namespace lumvar

#pragma GCC diagnostic pop
