#include "effects/time/VarispeedEffect.h"
#include "support/EffectRig.h"
#include "ReplayRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

struct VarispeedRig
{
    explicit VarispeedRig (float speed, float inertia = 0.0f)
    {
        rig.set ("speed", speed);
        rig.set ("inertia", inertia);
        varispeed = rig.make<VarispeedEffect>();
    }

    EffectRig rig { pid::varispeed, 4, rate };
    std::unique_ptr<VarispeedEffect> varispeed;
};

juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, int start, int length)
{
    juce::AudioBuffer<float> s (b.getNumChannels(), length);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        s.copyFrom (ch, 0, b, ch, start, length);
    return s;
}
} // namespace

TEST (Varispeed, SpeedOneIsTheInputBitForBitFromTheFirstSample)
{
    for (float inertia : { 0.0f, 300.0f, 4000.0f })
    {
        VarispeedRig v (1.0f, inertia);
        const auto in = noiseSignal (48000, 9);
        EXPECT_EQ (maxAbsDifference (v.rig.render (*v.varispeed, in), in), 0.0f) << inertia;
        EXPECT_EQ (v.varispeed->getTailSeconds(), 0.0) << inertia;
    }
}

TEST (Varispeed, HalfSpeedPlaysASineAnOctaveDown)
{
    VarispeedRig v (0.5f);
    const auto out = v.rig.render (*v.varispeed, sineSignal (1000.0, 96000, rate));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (amplitudeAt (out, ch, 500.0, rate, 4800), 0.5, 0.01) << ch;
        EXPECT_LT (amplitudeAt (out, ch, 1000.0, rate, 4800), 0.005) << ch;
    }
    // Two seconds at half speed leave the playback one second behind, which takes two more to play out (and the
    // 20 ms of a jump's fade).
    EXPECT_NEAR (v.varispeed->getTailSeconds(), 2.02, 1.0e-3);
}

TEST (Varispeed, BackwardsTheLagGrowsToTenSecondsEveryFiveThenJumpsBackToThePresent)
{
    VarispeedRig v (-1.0f);
    EXPECT_EQ (v.varispeed->getTailSeconds(), 0.0);
    const auto in = noiseSignal (480, 10);
    double largest = 0.0;
    for (int block = 1; block <= 1300; ++block)   // 13 seconds in 10 ms blocks
    {
        auto b = in;
        v.varispeed->process (b);
        const double t = block * 0.01;
        const double tail = v.varispeed->getTailSeconds();
        largest = std::max (largest, tail);
        // Two seconds of lag per second, back to the present whenever it passes ten: the tail is what is left
        // until that jump, at two seconds of lag a second.
        const double lag = 2.0 * std::fmod (t, 5.0);
        if (std::abs (std::fmod (t + 0.005, 5.0) - 0.005) > 0.011)   // away from the jumps
        {
            ASSERT_NEAR (tail, (10.0 - lag) / 2.0 + 0.02, 1.0e-3) << t;
        }
    }
    EXPECT_LE (largest, 5.03);
    EXPECT_GT (largest, 4.9);
}

TEST (Varispeed, AFasterSpeedCatchesUpAndThenPlaysTheLiveInput)
{
    VarispeedRig v (0.5f);
    const auto in = noiseSignal (3 * 48000, 11);
    v.rig.render (*v.varispeed, slice (in, 0, 48000));   // half a second behind, a second to play out
    EXPECT_NEAR (v.varispeed->getTailSeconds(), 1.02, 1.0e-3);

    v.rig.set ("speed", 2.0f);
    const auto out = v.rig.render (*v.varispeed, slice (in, 48000, 96000));
    // One second of lag lost per second: caught up after half a second, and transparent from then on.
    EXPECT_EQ (v.varispeed->getTailSeconds(), 0.0);
    EXPECT_EQ (maxAbsDifference (slice (out, 24100, 70000), slice (in, 48000 + 24100, 70000)), 0.0f);
}

TEST (Varispeed, StandingStillFadesToSilence)
{
    VarispeedRig v (1.0f);
    v.rig.render (*v.varispeed, noiseSignal (4800, 12));
    v.rig.set ("speed", 0.0f);
    const auto out = v.rig.render (*v.varispeed, noiseSignal (48000, 13));
    // The playback holds one sample while the level falls by 0.2 % a sample.
    EXPECT_GT (out.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_LT (out.getMagnitude (0, 4800, 48000 - 4800), 1.0e-3f);
    // Standing one second behind, the playback falls a second behind per second until the jump at ten.
    EXPECT_NEAR (v.varispeed->getTailSeconds(), 9.02, 1.0e-3);
}

TEST (Varispeed, InertiaGlidesTheSpeedWithItsTimeConstant)
{
    VarispeedRig v (0.0f, 4000.0f);
    v.rig.set ("speed", 1.0f);   // reset took speed 0 without a glide; now glide to 1
    juce::AudioBuffer<float> silence (2, 48000 * 4);
    silence.clear();
    v.rig.render (*v.varispeed, silence);
    // The lag after one time constant is what the speed has missed, the integral of e^(-t / 4 s) over 4 s; the
    // tail plays it out at the speed reached by then, 1 - e^-1.
    EXPECT_NEAR (v.varispeed->getTailSeconds(), 4.0 + 0.02, 0.01);
}
