#include "dsp/DelayRing.h"
#include "dsp/FeedbackTail.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;

TEST (FeedbackTail, PassesUntilSixtyDecibelsDownPlusOne)
{
    struct Case
    {
        double loop, feedback, seconds;
    };
    const Case cases[] = {
        { 1.0, 0.5, 10.9658 },   { 0.25, 0.9, 16.6408 },  { 0.25, -0.9, 16.6408 },
        { 0.0, 0.5, 0.0 },       { -1.0, 0.9, 0.0 },      { 2.0, 0.0009, 2.0 },
        { 1.0, 0.9999, 1.0e6 },  { 1.0, 1.0, 1.0e6 },     { 1.0, -1.5, 1.0e6 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (feedbackTailSeconds (c.loop, c.feedback), c.seconds, 1.0e-4) << c.loop << " " << c.feedback;
}

TEST (DelayRing, SizesToAPowerOfTwoAndReadsStoredSamplesExactly)
{
    DelayRing octave, pitch;
    octave.prepare (0.08 * 44100.0);
    pitch.prepare (0.2 * 44100.0);
    EXPECT_EQ (octave.samples.size(), 4096u);
    EXPECT_EQ (octave.mask, 4095);
    EXPECT_DOUBLE_EQ (octave.largestWindow, 4086.0);
    EXPECT_EQ (pitch.samples.size(), 16384u);
    EXPECT_DOUBLE_EQ (pitch.largestWindow, 16374.0);

    juce::Random random (3);
    for (auto& s : octave.samples)
        s = random.nextFloat() * 2.0f - 1.0f;
    octave.writeIndex = 3;
    for (int d : { 0, 2, 3, 5, 100, 4000 })
        EXPECT_EQ (octave.readCubic (d), octave.samples[(size_t) ((3 - d) & 4095)]) << d;

    // Past the start of the ring the read wraps round to its end, as if N were added.
    for (double d : { 4.3, 5.75, 7.5 })
        EXPECT_FLOAT_EQ (octave.readCubic (d), octave.readCubic (d - 4096.0)) << d;

    // Between samples: the cubic through a straight line stays on it.
    for (size_t i = 0; i < octave.samples.size(); ++i)
        octave.samples[i] = (float) i;
    octave.writeIndex = 2000;
    EXPECT_NEAR (octave.readCubic (10.25), 1989.75f, 1.0e-3f);
}

TEST (DelayRing, TheTwoTapVoiceShiftsPitchByItsRatio)
{
    // The taps jump at every wrap, so the pitch is counted in zero crossings rather than one long spectrum.
    constexpr double rate = 44100.0, tone = 441.0;
    for (double ratio : { 0.5, 1.0, 2.0 })
    {
        DelayRing ring;
        ring.prepare (0.08 * rate);
        ring.setWindow (1500.0);
        int crossings = 0;
        float previous = 0.0f;
        for (int i = 0; i < 2 * (int) rate; ++i)
        {
            const float y = ring.processVoice ((float) std::sin (2.0 * juce::MathConstants<double>::pi * tone * i / rate), ratio);
            if (i >= (int) rate && (y >= 0.0f) != (previous >= 0.0f))
                ++crossings;
            previous = y;
        }
        EXPECT_NEAR (crossings, 2.0 * tone * ratio, 0.1 * 2.0 * tone * ratio) << ratio;
    }
}
