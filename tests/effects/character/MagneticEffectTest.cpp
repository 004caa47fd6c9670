/*
 * Tests the gain the magnetic effect puts on a signal, mostly by feeding it a constant 1 so that
 * the output samples are the gain itself. The amount, balance and dropouts settings isolate wear,
 * flutter and dropouts, which are then checked for depth in dB, smoothness and equality between
 * channels. The effect's state carries over from one render to the next, so repeating a gain curve
 * takes a reset first.
 */
#include "effects/character/MagneticEffect.h"
#include "support/AllocationCounter.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{

// Adds a gain probe to the common fixture; the inherited constructors keep the brace lists of
// settings usable. Reading the output as gain works because the effect multiplies the signal, so 1
// comes out as the factor.
struct MagneticFixture : FixtureOf<MagneticEffect, pid::magnetic>
{
    using FixtureOf::FixtureOf;

    /** The gain applied to a constant 1, per channel and sample. */
    juce::AudioBuffer<float> gains (double seconds)
    {
        juce::AudioBuffer<float> ones (2, (int) (seconds * rig.sampleRate()));
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, ones.getNumSamples());
        return render (ones);
    }
};

struct GainRange
{
    // The start values are crossed so that the first sample replaces both; an empty buffer leaves
    // lowest above highest.
    float lowest = 1.0e9f, highest = -1.0e9f;
};

GainRange rangeOf (const juce::AudioBuffer<float>& b)
{
    GainRange r;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            r.lowest = std::min (r.lowest, b.getSample (ch, i));
            r.highest = std::max (r.highest, b.getSample (ch, i));
        }
    return r;
}
} // namespace

TEST (MagneticEffect, DisplayShapeFollowsTheKnotsAndTheBalance)
{
    // Balance fades one part at a time: wear keeps its full depth up to 0.5 and then falls to 0 at
    // 1, while flutter rises from 0 to full depth at 0.5 and stays there. At amount 0.75 and
    // balance 0.25, wear is midway between 6 and 30, so 18, and the flutter dip is half of 6.15,
    // the midpoint of 2.8 and 9.5. An amount of 1.5 is held at 1.
    const struct { float amount, balance, wear, dip, peak; } cases[] = {
        { 0.0f, 0.5f, 0.0f, 0.0f, 0.0f },
        { 0.25f, 0.0f, 2.4f, 0.0f, 0.0f },
        { 0.5f, 0.5f, 6.0f, 2.8f, 1.2f },
        { 1.0f, 1.0f, 0.0f, 9.5f, 2.2f },
        { 1.0f, 0.0f, 30.0f, 0.0f, 0.0f },
        { 0.75f, 0.25f, 18.0f, 0.5f * 6.15f, 0.5f * 1.7f },
        { 0.125f, 0.75f, 0.5f * 1.2f, 0.55f, 0.3f },
        { 1.5f, 0.5f, 30.0f, 9.5f, 2.2f },
    };
    for (const auto& c : cases)
    {
        const auto s = MagneticEffect::displayShape (c.amount, c.balance);
        EXPECT_NEAR (s.wear, c.wear, 1.0e-5f) << c.amount << " " << c.balance;
        EXPECT_NEAR (s.flutterDip, c.dip, 1.0e-5f) << c.amount << " " << c.balance;
        EXPECT_NEAR (s.flutterPeak, c.peak, 1.0e-5f) << c.amount << " " << c.balance;
    }
}

TEST (MagneticEffect, AmountAndDropoutsAtZeroPassTheBufferUnchanged)
{
    MagneticFixture f ({ { "amount", 0.0f }, { "dropouts", 0.0f }, { "balance", 50.0f } });
    const auto input = makeSignal (Signal::noise, 24000, 48000.0, 1000.0, 0.5f);
    // An unchanged indicator shows that the gain stage was skipped, not merely run with a gain of
    // 1.
    const float beat = f.indicator (2);
    const auto out = f.render (input);
    EXPECT_EQ (maxAbsDifference (out, input), 0.0f);
    EXPECT_EQ (f.indicator (2), beat);
}

// Each case: the gain must stay within the depths the settings state, and reach most of that swing.
TEST (MagneticEffect, GainStaysWithinTheStatedDepths)
{
    // Gains multiply, so their decibels add: both parts together can reach -30 - 9.5 = -39.5 dB.
    const struct { float balance, lowestDb, highestDb; } cases[] = {
        { 100.0f, -9.5f, 2.2f },   // flutter only
        { 0.0f, -30.0f, 0.0f },    // wear only
        { 50.0f, -39.5f, 2.2f },   // both at full depth
    };
    for (const auto& c : cases)
    {
        MagneticFixture f ({ { "amount", 100.0f }, { "balance", c.balance } });
        const auto g = f.gains (20.0);
        EXPECT_EQ (countNonFinite (g), 0);
        const auto r = rangeOf (g);
        EXPECT_GE (toDb (r.lowest), c.lowestDb - 1.0e-3) << c.balance;
        EXPECT_LE (toDb (r.highest), c.highestDb + 1.0e-3) << c.balance;
        // Guards against a gain that hardly moves: flutter alone must dip below -2.85 dB, wear
        // alone below -9 dB.
        EXPECT_LT (toDb (r.lowest), 0.3 * c.lowestDb) << c.balance;
    }
}

TEST (MagneticEffect, FlutterIsAsymmetricAtItsRate)
{
    MagneticFixture f ({ { "amount", 100.0f }, { "balance", 100.0f }, { "rate", 15.0f } });
    const auto g = f.gains (2.0);
    // Pure flutter: the first cycle (depth scale 1) dips to -9.5 dB and peaks at +2.2 dB.
    const int cycle = (int) (48000.0 / 15.0);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < cycle; ++i)
    {
        lowest = std::min (lowest, g.getSample (0, i));
        highest = std::max (highest, g.getSample (0, i));
    }
    EXPECT_NEAR (toDb (highest), 2.2, 0.01);
    EXPECT_NEAR (toDb (lowest), -9.5, 0.01);
    for (int i = 0; i < g.getNumSamples(); ++i)
        ASSERT_EQ (g.getSample (0, i), g.getSample (1, i)) << i;   // flutter is common to both channels
}

TEST (MagneticEffect, StereoOffGivesBothChannelsTheSameGain)
{
    MagneticFixture f ({ { "amount", 100.0f }, { "balance", 50.0f }, { "dropouts", 100.0f }, { "stereo", 0.0f } });
    const auto g = f.gains (5.0);
    for (int i = 0; i < g.getNumSamples(); ++i)
        ASSERT_EQ (g.getSample (0, i), g.getSample (1, i)) << i;
    EXPECT_EQ (f.indicator (0), f.indicator (1));

    // Stereo is left at its default here, and balance 0 removes the flutter, which would be equal
    // in both channels anyway.
    MagneticFixture s ({ { "amount", 100.0f }, { "balance", 0.0f }, { "dropouts", 100.0f } });
    const auto h = s.gains (5.0);
    float difference = 0.0f;
    for (int i = 0; i < h.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (h.getSample (0, i) - h.getSample (1, i)));
    EXPECT_GT (difference, 0.1f);
}

// Dropouts fall towards silence with the 3 ms factor and recover; heavy settings drop out often.
TEST (MagneticEffect, DropoutsSilenceBrieflyAndRecover)
{
    MagneticFixture f ({ { "amount", 0.0f }, { "dropouts", 100.0f } });
    const float beat = f.indicator (2);
    const auto g = f.gains (10.0);
    const auto r = rangeOf (g);
    EXPECT_LT (r.lowest, 0.01f);
    EXPECT_LE (r.highest, 1.0f);
    // The sum is above zero if at least one channel is not fully silent at the end.
    EXPECT_GT (g.getSample (0, g.getNumSamples() - 1) + g.getSample (1, g.getNumSamples() - 1), 0.0f);
    // The gain moves smoothly: one step is at most the 3 ms factor of the full swing.
    const float step = 1.0f - std::exp (-1.0f / (0.003f * 48000.0f));
    for (int i = 1; i < g.getNumSamples(); ++i)
        ASSERT_LE (std::abs (g.getSample (0, i) - g.getSample (0, i - 1)), step + 1.0e-6f) << i;
    EXPECT_GT (f.indicator (2), beat);
}

TEST (MagneticEffect, ResetRepeatsAFreshInstance)
{
    MagneticFixture f ({ { "amount", 100.0f }, { "balance", 50.0f }, { "dropouts", 60.0f } });
    const auto first = f.gains (3.0);
    // Reset must also restart the random course of wear and dropouts, or the second run would
    // differ from the first.
    f.effect->reset();
    const auto again = f.gains (3.0);
    EXPECT_EQ (maxAbsDifference (first, again), 0.0f);
}

TEST (MagneticEffect, MonoAndEmptyBuffersWithoutAllocating)
{
    MagneticFixture f ({ { "amount", 100.0f }, { "balance", 50.0f } });
    auto mono = makeSignal (Signal::sine, 4800, 48000.0, 440.0, 0.5f, 1);
    juce::AudioBuffer<float> none (0, 64);
    // Created after the buffers, whose own allocations would otherwise be counted.
    ScopedAllocationCounter counter;
    f.effect->process (mono);
    f.effect->process (none);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (countNonFinite (mono), 0);
}
