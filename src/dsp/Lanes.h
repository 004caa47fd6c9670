#pragma once

#include <cstdint>
#include <cstring>

// The lane types of the fast-path layer (see Kernels.h): N values of one type in the compiler's vector extension.
// Arithmetic goes lane by lane in the scalar order, so a lane computes the scalar form's floats where neither
// contracts into fused multiply-adds. A type wider than the build's registers is split by the compiler, and badly
// where it must go through memory: a kernel picks its width from its KernelTag (lanesFor) rather than the widest.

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
