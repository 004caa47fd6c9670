#include "dsp/SoftKnee.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;

// The series branch must agree with the library to float rounding, at every exponent the saturators use,
// on both sides of the switch-over and across the whole range the curves feed it.
TEST (OnePlusPower, MatchesTheLibraryToFloatRoundingOnBothBranches)
{
    for (float a : { 0.3001f, 0.36010084f, 0.5263f, 1.0f, 1.7544f, 3.0f })
    {
        const auto f = OnePlusPower::of (a);
        EXPECT_GT (f.limit, 0.0f);
        EXPECT_LE (f.limit, 0.01f);
        // What float arithmetic allows: forming 1 + q alone costs a relative a * 2^-24.
        const double tolerance = (1.0 + a) * 6.0e-8;
        double worst = 0.0;
        for (int i = 0; i <= 20000; ++i)
        {
            const float q = i < 10000 ? f.limit * (float) i / 10000.0f : std::pow (10.0f, -2.0f + 2.0f * (float) (i - 10000) / 10000.0f);
            const double exact = std::pow (1.0 + (double) q, -(double) a);
            worst = std::max (worst, std::abs (f (q) - exact) / exact);
        }
        SCOPED_TRACE (a);
        EXPECT_LT (worst, tolerance);
    }
}
