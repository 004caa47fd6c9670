/*
 * Checks the filter sections that can skip their work against plain ones, bit for bit, and the
 * helpers that pack four channels into SIMD lanes and unpack them again. Bypassing and plain banks
 * get the same designs and samples in step, since their outputs only agree while their states do.
 */
#include "dsp/Biquad.h"
#include "dsp/Lanes.h"

#include <gtest/gtest.h>

// Wide lanes pass only between inlined calls here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cmath>
#include <cstring>
#include <vector>

using namespace lumvar;

namespace
{
// Comparing with == would take -0 and +0 as equal, and that is a difference these tests must see.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

const SectionDesign peak { 1.02, -1.93, 0.93, -1.93, 0.95 };
} // namespace

TEST (BypassingSection, RunsAsTheBankUntilItsIdentityHasDrainedThenPassesSamplesAsTheyAre)
{
    BypassingSectionBank<float, 2> bypassing;
    SectionBank<float, 2> plain;
    bypassing.set (peak), plain.set (peak);
    for (int i = 0; i < 64; ++i)
    {
        const float x = std::sin (0.3f * (float) i);
        // The two calls take sample and channel in opposite order, and swapped arguments would
        // still compile because int and float convert silently.
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (sameBits (bypassing.process (x, c), plain.run (c, x))) << i;
    }

    // Flat with state left: the state rings out through the section's own steps, then samples pass untouched.
    bypassing.set (SectionDesign {}), plain.set (SectionDesign {});
    EXPECT_FALSE (bypassing.flat);
    int i = 0;
    // The limit of 10000 samples ends the loop even if the state never drains, and the check after
    // it then reports that.
    for (; i < 10000 && ! bypassing.flat; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (sameBits (bypassing.process (0.0f, c), plain.run (c, 0.0f)));
    EXPECT_TRUE (bypassing.flat) << "the identity's state never drained";
    for (const float x : { -0.0f, 0.5f, -1.0e-30f })
        EXPECT_TRUE (sameBits (bypassing.process (x, 1), x));   // a section step would make -0 a +0

    bypassing.set (peak);
    EXPECT_FALSE (bypassing.flat);
    bypassing.clear();
    EXPECT_FALSE (bypassing.flat);   // cleared, a filtering design still filters
}

TEST (BypassingSection, AChainRunsItsSectionsInOrderAndHoldsNoMoreThanItsCapacity)
{
    SectionChain<Biquad<float>, 2> chain;
    const SectionDesign lowPass { 0.2, 0.4, 0.2, -0.3, 0.1 };
    // The chain has room for two sections, so the third add leaves it unchanged and the reference
    // below needs only the first two.
    chain.add (peak), chain.add (lowPass), chain.add (peak);
    EXPECT_EQ (chain.count, 2);
    Biquad<float> first, second;
    first.set (peak), second.set (lowPass);
    for (int i = 0; i < 32; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        ASSERT_TRUE (sameBits (chain.process (x), second.process (first.process (x))));
    }
}

TEST (Lanes, JoinSplitRoundTripAndLaneWideHelpers)
{
    // The lengths cover less than one group of four, exactly one, and groups with a remainder.
    // None may exceed the 16 vectors of v.
    for (const int n : { 1, 4, 7, 13 })
    {
        std::vector<float> in[4], out[4];
        // Each value names its place, so a swap shows at once: lane 2, sample 5 holds 205.
        for (int l = 0; l < 4; ++l)
            for (int k = 0; k < n; ++k)
                in[l].push_back ((float) (100 * l + k)), out[l].push_back (0.0f);
        const float* const p[4] = { in[0].data(), in[1].data(), in[2].data(), in[3].data() };
        float* const q[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
        FloatLanes4 v[16];
        joinLanes (p, v, n);
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < 4; ++l)
                ASSERT_EQ (v[k][l], in[l][(size_t) k]) << n;
        splitLanes (v, q, n);
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ (out[l], in[l]) << n;
    }

    // The argument passed as lanes only supplies the vector type. A falseLane of -1 leaves every
    // lane above zero; otherwise that one lane fails the comparison.
    const auto allOfWidth = [] (auto lanes, int falseLane)
    {
        using V = decltype (lanes);
        V x = lanesOf<V> (1.0f);
        if (falseLane >= 0)
            x[falseLane] = -1.0f;
        return allLanes (lanesAbove (x, V {}));
    };
    for (const int lane : { -1, 0, 3 })
    {
        EXPECT_EQ (allOfWidth (FloatLanes4 {}, lane), lane < 0);
        // The offsets move the failing lane into the top four, 4 and 7 of eight or 12 and 15 of
        // sixteen, so a check that reads only the lower lanes is caught.
        EXPECT_EQ (allOfWidth (FloatLanes8 {}, lane < 0 ? lane : lane + 4), lane < 0);
        EXPECT_EQ (allOfWidth (FloatLanes16 {}, lane < 0 ? lane : lane + 12), lane < 0);
    }
    // Filling the lanes by adding to a zero vector would lose the sign, since +0 plus -0 is +0.
    const auto zero = lanesOf<FloatLanes8> (-0.0f);
    for (int l = 0; l < 8; ++l)
        EXPECT_TRUE (std::signbit (zero[l]));
}
