#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;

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
