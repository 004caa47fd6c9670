#include "dsp/FastTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace lumvar;

// The half-turn sine must round to the very float the library's double sine rounds to, on random phases and on
// the places where the polynomial is weakest: both ends (tiny results) and the middle.
TEST (FastTrig, HalfTurnSineMatchesTheLibraryBitForBit)
{
    std::mt19937_64 random (3);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> phases { 0.0, 0.5, 0.25, 0.75, std::nextafter (1.0, 0.0), std::nextafter (0.5, 0.0),
                                 std::nextafter (0.5, 1.0), 1.0e-300, 5.0e-324 };
    for (double d = 1.0e-18; d < 0.01; d *= 1.37)
        for (double at : { d, 1.0 - d, 0.5 - d, 0.5 + d })
            phases.push_back (at);
    for (int i = 0; i < 4000000; ++i)
        phases.push_back (unit (random));

    if (phases.size() % 2 != 0)
        phases.push_back (0.0);
    int mismatches = 0;
    for (size_t i = 0; i + 1 < phases.size(); i += 2)
    {
        float s0, s1;
        sinPiUnitLanes (DoubleLanes2 { phases[i], phases[i + 1] }, s0, s1);
        mismatches += s0 != (float) std::sin (3.14159265358979323846 * phases[i]);
        mismatches += s1 != (float) std::sin (3.14159265358979323846 * phases[i + 1]);
    }
    EXPECT_EQ (mismatches, 0);
}

// The four-lane sine and cosine are the scalar ones lane for lane, across several turns either way.
TEST (FastTrig, SineAndCosineLanesAreTheScalarOnesBitForBit)
{
    for (float x = -40.0f; x < 40.0f; x += 0.0137f)
    {
        const FloatLanes4 in { x, x * 0.31f, -x * 1.7f, x + 1.0e-3f };
        FloatLanes4 sine, cosine;
        sinCosFastLanes (in, sine, cosine);
        const FloatLanes4 sineOnly = sinFastLanes (in);
        for (int i = 0; i < 4; ++i)
        {
            float s, c;
            sinCosFast (in[i], s, c);
            ASSERT_EQ (sine[i], s) << in[i];
            ASSERT_EQ (cosine[i], c) << in[i];
            ASSERT_EQ (sineOnly[i], s) << in[i];
        }
    }
}
