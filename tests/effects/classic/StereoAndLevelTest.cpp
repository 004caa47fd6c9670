/*
 * Checks pan, gain and stereo utility effects sample by sample. Most inputs are constant, so the
 * output directly reads as the gain in force at that sample and ramps can be compared with exact
 * step counts. The order of calls matters: a parameter set before the effect is made, or before a
 * reset, applies from the first sample, while one set afterwards is approached along a ramp.
 */
#include "effects/classic/Gain.h"
#include "effects/classic/Pan.h"
#include "effects/classic/Utility.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 44100.0;

// The two channels get different frequencies as well as levels, so swapping or mixing them would
// show up in a comparison.
juce::AudioBuffer<float> stereo (int numSamples, float left, float right)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        b.setSample (0, i, left * std::sin (0.05f * (float) i));
        b.setSample (1, i, right * std::cos (0.031f * (float) i));
    }
    return b;
}

// Output sample over input sample: the gain applied at that point of a block of constant input.
float gainAt (const juce::AudioBuffer<float>& out, int channel, int i) { return out.getSample (channel, i); }

// AudioBuffer does not clear its memory when given a size, so every channel is filled explicitly.
juce::AudioBuffer<float> ones (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, numSamples);
    return b;
}
} // namespace

TEST (Pan, ConstantPowerGainsAtTheEdgesAndCentre)
{
    struct Case { float pan, left, right; };
    // The angle is (pan + 1) x pi / 4 and the gains are its cosine and sine times sqrt 2. Pan 0.5
    // gives 0.375 pi, so about 0.541 left and 1.307 right; their squares add up to 2, as they do
    // at the centre.
    const Case cases[] = { { 0.0f, 1.0f, 1.0f }, { -1.0f, 1.4142135f, 0.0f }, { 1.0f, 0.0f, 1.4142135f },
                           { 0.5f, std::cos (0.375f * 3.1415927f) * 1.4142135f, std::sin (0.375f * 3.1415927f) * 1.4142135f } };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::pan, 0, rate);
        rig.set ("pan", c.pan);
        auto pan = rig.make<Pan>();
        const auto out = rig.render (*pan, ones (64));
        // Sample 63 falls well inside the 882-sample ramp, so this also shows that a setting made
        // before construction does not glide.
        EXPECT_NEAR (out.getSample (0, 63), c.left, 1e-6f) << c.pan;
        EXPECT_NEAR (out.getSample (1, 63), c.right, 1e-6f) << c.pan;
    }

    // The centre is the input to float rounding of cos (pi/4) x sqrt 2, and a mono buffer passes unchanged.
    EffectRig rig (pid::pan, 0, rate);
    auto pan = rig.make<Pan>();
    const auto in = stereo (256, 0.7f, -0.4f);
    EXPECT_LT (maxAbsDifference (rig.render (*pan, in), in), 1e-7f);
    rig.set ("pan", 1.0f);
    juce::AudioBuffer<float> mono (1, 128);
    mono.copyFrom (0, 0, in, 0, 0, 128);
    const auto monoOut = rig.render (*pan, mono);
    // Pan is hard right here, which would silence a left channel, yet the single channel has to
    // come out bit for bit.
    EXPECT_EQ (maxAbsDifference (monoOut, mono), 0.0f);
}

TEST (Pan, AJumpGlidesOverTwentyMillisecondsAndResetStartsWithoutARamp)
{
    EffectRig rig (pid::pan, 0, rate);
    rig.set ("pan", -1.0f);
    auto pan = rig.make<Pan>();
    rig.set ("pan", 1.0f);
    const auto out = rig.render (*pan, ones (2048));
    // floor (0.02 x 44100) = 882 steps from hard left to hard right.
    EXPECT_GT (out.getSample (0, 400), 0.3f);
    EXPECT_NEAR (out.getSample (1, 881), 1.4142135f, 1e-5f);
    EXPECT_NEAR (out.getSample (0, 881), 0.0f, 1e-5f);
    // One sample before the end the right side must still be short of its final gain, which rules
    // out a ramp that finishes early.
    EXPECT_LT (out.getSample (1, 880), 1.4142135f);

    rig.set ("pan", -1.0f);
    // The new position is set first and the reset then adopts it at once. Without the reset,
    // sample 0 would still be near hard right.
    pan->reset();
    const auto after = rig.render (*pan, ones (8));
    EXPECT_NEAR (after.getSample (0, 0), 1.4142135f, 1e-6f);
    EXPECT_NEAR (after.getSample (1, 0), 0.0f, 1e-6f);
}

TEST (Gain, FactorsFollowDecibelsAndLevel)
{
    struct Case { float db, level, factor; };
    // The factor is 10 ^ (dB / 20) x level, for example 15.849 x 0.5 = 7.924 at 24 dB. At -60 dB
    // it becomes a true zero, although -59.99 dB still gives 0.001.
    const Case cases[] = { { 0.0f, 1.0f, 1.0f }, { -60.0f, 1.0f, 0.0f }, { -59.99f, 1.0f, 0.0010012f },
                           { 24.0f, 0.5f, 7.924466f }, { -20.0f, 1.0f, 0.1f } };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::gain, 0, rate);
        rig.set ("gain", c.db);
        rig.set ("level", c.level);
        auto gain = rig.make<Gain>();
        // The tolerance scales with the factor; the added 1e-9 keeps it above zero when the factor
        // itself is 0.
        EXPECT_NEAR (gain->targetGain(), c.factor, c.factor * 1e-4f + 1e-9f) << c.db;
        const auto out = rig.render (*gain, ones (32, 3));
        // Unlike pan, gain applies to a third channel too.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR (out.getSample (ch, 31), c.factor, c.factor * 1e-4f + 1e-9f) << c.db << " ch " << ch;
    }

    // 0 dB at level 1 is bit-exact.
    EffectRig rig (pid::gain, 0, rate);
    auto gain = rig.make<Gain>();
    const auto in = stereo (300, 0.9f, 0.3f);
    EXPECT_EQ (maxAbsDifference (rig.render (*gain, in), in), 0.0f);
}

TEST (Gain, AChangeRampsLinearlyOverFiveMilliseconds)
{
    EffectRig rig (pid::gain, 0, rate);
    auto gain = rig.make<Gain>();
    rig.set ("gain", -20.0f);
    // Sample i has already taken i + 1 of the 220 steps: index 0 reads about 0.996, index 109 the
    // middle value 0.55 and index 219 the final 0.1.
    const auto out = rig.render (*gain, ones (512));
    // floor (0.005 x 44100) = 220 equal steps from 1 to 0.1.
    for (int i : { 0, 50, 109, 219 })
        EXPECT_NEAR (gainAt (out, 0, i), 1.0f - 0.9f * (float) (i + 1) / 220.0f, 1e-5f) << i;
    // Past the ramp the gain holds at 0.1, and the right channel is read to show that it follows
    // as well.
    EXPECT_NEAR (gainAt (out, 1, 300), 0.1f, 1e-7f);
}

TEST (Utility, WidthAndPolarityShapeTheImage)
{
    const auto in = stereo (256, 0.8f, 0.5f);
    struct Case { float width; bool invertL, invertR; };
    // The cases pair neutral, collapsed and doubled width with different polarities. Width 0 with
    // only the left inverted leaves (r - l) / 2 on both sides, which shows that inversion comes
    // before the width stage.
    const Case cases[] = { { 1.0f, false, false }, { 1.0f, true, true }, { 0.0f, true, false }, { 2.0f, false, false },
                           { 0.0f, false, false } };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::utility, 0, rate);
        rig.set ("width", c.width);
        rig.set ("invertL", c.invertL ? 1.0f : 0.0f);
        rig.set ("invertR", c.invertR ? 1.0f : 0.0f);
        auto utility = rig.make<Utility>();
        const auto out = rig.render (*utility, in);
        for (int i = 0; i < 256; ++i)
        {
            const float l = (c.invertL ? -1.0f : 1.0f) * in.getSample (0, i);
            const float r = (c.invertR ? -1.0f : 1.0f) * in.getSample (1, i);
            // Mid is half the sum and side half the difference, scaled by width. Inputs 0.8 and
            // 0.5 at width 2 give mid 0.65 and side 0.3, so 0.95 on the left and 0.35 on the
            // right.
            const float mid = (r + l) * 0.5f, side = (l - r) * 0.5f * c.width;
            ASSERT_NEAR (out.getSample (0, i), mid + side, 1e-6f) << c.width << " " << i;
            ASSERT_NEAR (out.getSample (1, i), mid - side, 1e-6f) << c.width << " " << i;
        }
    }
}

TEST (Utility, MonoBassCentresALeftOnlyBassTone)
{
    EffectRig rig (pid::utility, 0, rate);
    rig.set ("monoBass", 1.0f);
    rig.set ("bassFreq", 120.0f);
    auto utility = rig.make<Utility>();
    juce::AudioBuffer<float> in (2, (int) rate);
    // The right channel must start silent, or what appears there could not be put down to the mono
    // bass.
    in.clear();
    for (int i = 0; i < in.getNumSamples(); ++i)
        in.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 50.0f * (float) i / (float) rate));
    const auto out = rig.render (*utility, in);
    const double left = amplitudeAt (out, 0, 50.0, rate, 22050);
    const double right = amplitudeAt (out, 1, 50.0, rate, 22050);
    // The 50 Hz tone lies below the 120 Hz split, so its side part is removed and just the mid
    // remains: half of 0.5 on both channels. The first half second is skipped to let the filters
    // settle.
    EXPECT_NEAR (right, 0.25, 0.03);
    EXPECT_NEAR (left, 0.25, 0.06);
}

TEST (Utility, PublishesPowersAndAMonoSignalShowsNoSide)
{
    EffectRig rig (pid::utility, 2, rate);
    auto utility = rig.make<Utility>();
    auto& display = rig.engine().indicators[2].values;
    auto in = stereo (512, 0.5f, 0.5f);
    // Copying left over right makes the channels identical, so their difference is exactly zero
    // and the side reading can be compared without a tolerance.
    in.copyFrom (1, 0, in, 0, 0, 512);
    // Read after the effect is made and before the render, so only the change caused by this one
    // block counts.
    const float beat = display[3].load();
    rig.render (*utility, in);
    EXPECT_GT (display[0].load(), 0.01f);
    EXPECT_EQ (display[1].load(), 0.0f);
    EXPECT_EQ (display[2].load(), 0.0f);
    EXPECT_EQ (display[3].load(), beat + 1.0f);

    // A mono buffer passes and publishes nothing.
    juce::AudioBuffer<float> mono (1, 64);
    mono.copyFrom (0, 0, in, 0, 0, 64);
    EXPECT_EQ (maxAbsDifference (rig.render (*utility, mono), mono), 0.0f);
    // An unchanged count proves that the mono block took the path that publishes nothing.
    EXPECT_EQ (display[3].load(), beat + 1.0f);
}

TEST (Utility, AWidthChangeReachesMonoAlongAStraightRamp)
{
    EffectRig rig (pid::utility, 0, rate);
    auto utility = rig.make<Utility>();
    // Set after construction, so the width starts at 1 and has to ramp down.
    rig.set ("width", 0.0f);
    juce::AudioBuffer<float> in (2, 1024);
    for (int i = 0; i < 1024; ++i)
    {
        // Opposite channels have no mid and a side of 1, so the left output equals the current
        // width and the right output its negative.
        in.setSample (0, i, 1.0f);
        in.setSample (1, i, -1.0f);
    }
    const auto out = rig.render (*utility, in);
    // Side 1 scaled by w; w falls by 1/882 a sample.
    EXPECT_NEAR (out.getSample (0, 440), 1.0f - 441.0f / 882.0f, 1e-4f);
    // Sample i has taken i + 1 steps, so index 440 is the half-way point and index 881 completes
    // the 882 steps.
    EXPECT_NEAR (out.getSample (0, 881), 0.0f, 1e-5f);
    EXPECT_EQ (out.getSample (1, 1000), 0.0f);
}
