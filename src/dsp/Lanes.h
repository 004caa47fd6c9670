#pragma once

#include <cstdint>
#include <cstring>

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
} // namespace lumvar

#pragma GCC diagnostic pop
