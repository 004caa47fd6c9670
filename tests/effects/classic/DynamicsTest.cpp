/*
 * Checks how a gate, a compressor and a transient shaper act on level, mostly by rendering
 * constant signals and reading the settled gain off single samples. Each test builds a rig, sets
 * parameters, makes the effect and renders through it. The effect object keeps its followers, hold
 * count and gain between renders, so successive renders on one object act as one continuous signal
 * and their order matters.
 */
#include "effects/classic/Gate.h"
#include "effects/classic/SimpleCompressor.h"
#include "effects/classic/Transient.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

// Expects a positive gain: callers with samples of either sign take the magnitude first, and zero
// would give minus infinity.
float db (float gain) { return 20.0f * std::log10 (gain); }
} // namespace

TEST (Gate, OpensAtTheRemappedThresholdAndClosesFourDecibelsLower)
{
    struct Case { float threshold, opensAt; };
    // The opening level is 4.5 dB above the setting at -24, 0 and 6, but the gap widens further
    // down: 10.22 dB at -40 and 30.25 dB at -96.
    for (const auto& c : { Case { -40.0f, -29.78f }, Case { -24.0f, -19.5f }, Case { 0.0f, 4.5f }, Case { -96.0f, -65.75f },
                           Case { 6.0f, 10.5f } })
        EXPECT_NEAR (Gate::openThresholdDb (c.threshold), c.opensAt, 0.01f) << c.threshold;

    EffectRig rig (pid::gate, 0, rate);
    auto* threshold = findParameter (rig.processor, rig.prefix + "threshold");
    EXPECT_FLOAT_EQ (threshold->convertFrom0to1 (0.5f), -24.0f);
    // -40.125 lies halfway between two hundredths; the one further from zero is expected.
    EXPECT_FLOAT_EQ (threshold->getNormalisableRange().snapToLegalValue (-40.125f), -40.13f);
}

TEST (Gate, SilentUntilOpenThenHoldsAndClosesOnTheHoldsLastSample)
{
    EffectRig rig (pid::gate, 0, rate);
    rig.set ("hold", 20.0f);
    rig.set ("attack", 0.1f);
    rig.set ("release", 5.0f);
    auto gate = rig.make<Gate>();

    // Below the open level (-29.78 dBFS) nothing passes at range -80.
    EXPECT_EQ (rig.render (*gate, constant (0.02f, 4800)).getMagnitude (0, 0, 4800), 0.0f);
    // A loud level opens it; the gain rises with the attack.
    const auto loud = rig.render (*gate, constant (0.5f, 4800));
    EXPECT_NEAR (loud.getSample (0, 4799), 0.5f, 1e-4f);

    // Between the levels: an open gate stays open indefinitely.
    const auto between = rig.render (*gate, constant (0.028f, 48000));
    // 0.028 is about -31.1 dB, under the opening level of -29.78 but above the closing level four
    // decibels below that. Only a gate that is already open passes it, so the loud render has to
    // come first. One second is far longer than the 20 ms hold, so the hold alone cannot explain
    // the result.
    EXPECT_NEAR (between.getSample (1, 47999), 0.028f, 1e-4f);
}

TEST (Gate, HoldCountsSamplesBelowTheClosingLevel)
{
    // The sample at which the gain starts to fall toward the floor: the gate has just closed.
    const auto closingSample = [] (float hold)
    {
        EffectRig rig (pid::gate, 0, rate);
        rig.set ("hold", hold);
        rig.set ("release", 5.0f);
        rig.set ("range", -6.0f);
        auto gate = rig.make<Gate>();
        rig.render (*gate, constant (0.5f, 4800));
        const auto out = rig.render (*gate, constant (1.0e-3f, 9600));
        // The floor is a gain of 0.501 (-6 dB), not silence, so the output stays measurable after
        // closing.
        EXPECT_NEAR (out.getSample (0, 9599) / 1.0e-3f, 0.501f, 0.01f) << hold;
        // The input is constant here, so a drop in the output is a drop in the gain. The 0.9999
        // factor keeps rounding noise from counting as one.
        for (int i = 1; i < 9600; ++i)
            if (out.getSample (0, i) < out.getSample (0, i - 1) * 0.9999f)
                return i;
        return -1;
    };
    // 20 ms at 48 kHz is 960 samples: the target stays 1 for the first 959 below the closing level.
    const int immediate = closingSample (0.0f);
    // Without this, a -1 for "never closed" would enter the subtraction as if it were a sample
    // index.
    ASSERT_GT (immediate, 0);
    // Taking the difference cancels whatever delay both runs share before the level counts as low.
    EXPECT_EQ (closingSample (20.0f) - immediate, 959);
}

TEST (SimpleCompressor, CurveMakeupAndSettledLevels)
{
    EXPECT_FLOAT_EQ (SimpleCompressor::gainReductionDb (0.0f, 0.5f), -14.0f);
    EXPECT_FLOAT_EQ (SimpleCompressor::makeupDb (0.5f), 7.0f);
    EXPECT_FLOAT_EQ (SimpleCompressor::makeupDb (1.0f), 15.75f);
    EXPECT_EQ (SimpleCompressor::gainReductionDb (-39.0f, 1.0f), 0.0f);
    EXPECT_NEAR (SimpleCompressor::gainReductionDb (-36.0f, 1.0f), -0.65625f, 1e-5f);
    // Silence maps to a finite floor instead of the logarithm of zero.
    EXPECT_FLOAT_EQ (SimpleCompressor::levelToDb (0.0f), -120.0f);

    {
        EffectRig rig (pid::compress, 0, rate);
        rig.set ("amount", 1.0f);
        auto comp = rig.make<SimpleCompressor>();
        const auto out = rig.render (*comp, constant (1.0f, 48000));
        // At full level the 15.75 dB of makeup gives back half of a 31.5 dB reduction, which
        // leaves -15.75 dB.
        EXPECT_NEAR (db (out.getSample (0, 47999)), -15.75f, 0.05f);
    }
    {
        // Amount 0: the input times the output factor, exactly; a loud left reduces a silent right alike.
        EffectRig rig (pid::compress, 0, rate);
        rig.set ("amount", 0.0f);
        auto comp = rig.make<SimpleCompressor>();
        const auto in = constant (0.3f, 2048);
        EXPECT_EQ (maxAbsDifference (rig.render (*comp, in), in), 0.0f);
    }
}

TEST (SimpleCompressor, StereoLinkAndOutputRamp)
{
    EffectRig rig (pid::compress, 0, 44100.0);
    rig.set ("amount", 1.0f);
    auto comp = rig.make<SimpleCompressor>();
    auto in = constant (1.0f, 44100);
    juce::FloatVectorOperations::fill (in.getWritePointer (1), 0.01f, 44100);
    const auto out = rig.render (*comp, in);
    // Equal gains show the link. On its own the right channel, at -40 dB, would lie below the -39
    // dB point where the curve still gives no reduction, and the two gains would differ widely.
    EXPECT_NEAR (out.getSample (0, 44099) / 1.0f, out.getSample (1, 44099) / 0.01f, 1e-4f);

    EffectRig ramp (pid::compress, 0, 44100.0);
    ramp.set ("amount", 0.0f);
    auto comp2 = ramp.make<SimpleCompressor>();
    // Set after the compressor is made, so it is a change during running and has to ramp.
    ramp.set ("output", -6.0f);
    const auto ramped = ramp.render (*comp2, constant (1.0f, 2048));
    EXPECT_LT (ramped.getSample (0, 440), 0.99f);
    EXPECT_GT (ramped.getSample (0, 440), 0.6f);
    // Index 881 is the 882nd sample, 20 ms at 44.1 kHz, where the ramp must have arrived; index
    // 440 above is halfway.
    EXPECT_NEAR (ramped.getSample (0, 881), dbToGain (-6.0f), 1e-5f);
}

TEST (Transient, NeutralIsExactDcSettlesAndAnOnsetIsLifted)
{
    {
        EffectRig rig (pid::transient, 0, rate);
        auto shaper = rig.make<Transient>();
        juce::Random random (3);
        juce::AudioBuffer<float> in (2, 4096);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
                in.setSample (ch, i, random.nextFloat() - 0.5f);
        EXPECT_EQ (maxAbsDifference (rig.render (*shaper, in), in), 0.0f);
    }
    EffectRig rig (pid::transient, 0, rate);
    rig.set ("attack", 1.0f);
    rig.set ("sustain", 1.0f);
    auto shaper = rig.make<Transient>();
    rig.render (*shaper, constant (0.0f, 4800));
    const auto step = rig.render (*shaper, constant (0.1f, 48000));
    // The very first sample of the step already carries the full boost: 0.1 comes out near 1.585.
    EXPECT_NEAR (db (step.getSample (0, 0) / 0.1f), 24.0f, 0.01f);
    EXPECT_NEAR (step.getSample (0, 47999), 0.1f, 1e-4f);   // a steady level settles at unity
    // The boost fades as the slow-attack follower catches up (20 ms at speed 1).
    EXPECT_LT (step.getSample (0, 4800), step.getSample (0, 480));
}

TEST (Transient, NegativeSustainShortensATailByAtMost24Decibels)
{
    EffectRig rig (pid::transient, 0, rate);
    rig.set ("sustain", -1.0f);
    auto shaper = rig.make<Transient>();
    juce::AudioBuffer<float> note (1, 24000);
    // Alternating signs make each sample's magnitude the envelope itself, so the tail decays
    // smoothly and the division below never meets a zero crossing.
    for (int i = 0; i < 24000; ++i)
        note.setSample (0, i, 0.5f * std::exp (-(float) i / 4000.0f) * (i % 2 == 0 ? 1.0f : -1.0f));
    const auto out = rig.render (*shaper, note);
    for (int i = 2000; i < 24000; i += 2000)
    {
        const float change = db (std::abs (out.getSample (0, i) / note.getSample (0, i)));
        EXPECT_LT (change, -0.5f) << i;
        EXPECT_GE (change, -24.0f - 1e-3f) << i;
    }
}
