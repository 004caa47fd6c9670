#include "dsp/FastMath.h"
#include "dsp/Kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace lumvar;

// Wide lanes pass only between inlined functions here.
#pragma GCC diagnostic ignored "-Wpsabi"

// The stated bounds of the fast base-2 forms, over a dense sweep of their ranges against the double library. The
// logarithm's bound is absolute beyond the float step of its result, which alone reaches 4e-6 near +-126.
TEST (FastMath, Base2LogarithmAndPowerHoldTheirBounds)
{
    double worstLog = 0.0, worstPow = 0.0;
    for (float x = 1.0e-37f; x < 1.0e37f; x *= 1.0001f)
    {
        const double want = std::log2 ((double) x);
        const double step = std::nextafter ((float) std::abs (want), 1.0e9f) - (float) std::abs (want);
        worstLog = std::max (worstLog, std::abs ((double) log2Fast (x) - want) - 0.5 * step);
    }
    for (float y = -126.0f; y <= 126.0f; y += 0.000731f)
    {
        const double want = std::exp2 ((double) y);
        worstPow = std::max (worstPow, std::abs ((double) exp2Fast (y) - want) / want);
    }
    EXPECT_LT (worstLog, 2.5e-7);
    EXPECT_LT (worstPow, 2.5e-7);
    EXPECT_EQ (log2Fast (1.0f), 0.0f);
    EXPECT_EQ (exp2Fast (0.0f), 1.0f);
}

namespace
{
// The gate forms at the 256-bit width, built as the kernels build them.
LUMVARA_TARGET_AVX2 __attribute__ ((noinline)) void gates8 (const float* a, float* sigmoid, float* tanh,
                                                            float* floor, int* whole) noexcept
{
    const auto x = loadLanes<FloatLanes8> (a);
    storeLanes (sigmoid, sigmoidGateLanes (x));
    storeLanes (tanh, tanhGateLanes (x));
    IntLanes8 w;
    storeLanes (floor, lanesFloor (x, w));
    storeLanes (whole, w);
}

void gates4 (const float* a, float* sigmoid, float* tanh, float* floor, int* whole) noexcept
{
    for (int k = 0; k < 8; k += 4)
    {
        const auto x = loadLanes<FloatLanes4> (a + k);
        storeLanes (sigmoid + k, sigmoidGateLanes (x));
        storeLanes (tanh + k, tanhGateLanes (x));
        IntLanes4 w;
        storeLanes (floor + k, lanesFloor (x, w));
        storeLanes (whole + k, w);
    }
}
} // namespace

// The network gates on base-2 sums: the scalar gates they stand for within a few float steps over the whole
// clamped range and beyond it, floor exact at its edges (negative fractions, whole numbers, signed zeros), and
// the same floats at every width: the 4-lane form (arithmetic floor, the library's fmaf) and the 8-lane one
// (one instruction each) agree to the bit.
TEST (FastMath, GateLanesFollowTheScalarGatesAtEveryWidth)
{
    const bool wide = kernelSupported (Kernel::avx2);
    std::vector<float> xs { 0.0f, -0.0f, 0.3f, -0.3f, 1.0f, -1.0f, -1.5f, 2.9999998f, -2.9999998f, 7.0f, -7.0f,
                            0.5f, -0.5f, 1.0e-30f, -1.0e-30f, 125.6f, -125.6f, 300.0f, -300.0f };
    for (float x = -95.0f; x <= 95.0f; x += 0.00731f)
        xs.push_back (x);
    while (xs.size() % 8 != 0)
        xs.push_back (0.25f);

    double worstSigmoid = 0.0, worstTanh = 0.0;
    for (size_t i = 0; i < xs.size(); i += 8)
    {
        float s4[8], t4[8], f4[8], s8[8], t8[8], f8[8];
        int w4[8], w8[8];
        gates4 (xs.data() + i, s4, t4, f4, w4);
        if (wide)
            gates8 (xs.data() + i, s8, t8, f8, w8);
        for (int k = 0; k < 8; ++k)
        {
            const float a = xs[i + (size_t) k];
            SCOPED_TRACE (a);
            if (std::abs (a) < 1.0e9f)
            {
                EXPECT_EQ (f4[k], std::floor (a));
                EXPECT_EQ (w4[k], (int) std::floor (a));
            }
            // a = -x log2 e for the sigmoid, 2 x log2 e for tanh
            const double x = -(double) a / 1.4426950408889634;
            worstSigmoid = std::max (worstSigmoid, std::abs ((double) s4[k] - (double) fastSigmoid ((float) x)));
            worstTanh = std::max (worstTanh, std::abs ((double) t4[k] - (double) fastTanh ((float) (-0.5 * x))));
            if (wide)
            {
                EXPECT_EQ (std::bit_cast<std::uint32_t> (s4[k]), std::bit_cast<std::uint32_t> (s8[k]));
                EXPECT_EQ (std::bit_cast<std::uint32_t> (t4[k]), std::bit_cast<std::uint32_t> (t8[k]));
                EXPECT_EQ (f4[k], f8[k]);
                EXPECT_EQ (w4[k], w8[k]);
            }
        }
    }
    // Seen: 1.2e-7 and 1.8e-7, a float step or two of the result.
    EXPECT_LT (worstSigmoid, 1.0e-6);
    EXPECT_LT (worstTanh, 1.0e-6);
    if (! wide)
        GTEST_SKIP() << "no avx2 kernels here: the 8-lane forms were not compared";
}
