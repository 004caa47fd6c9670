/*
 * Checks Bitcrush against results worked out separately: the amplitude grid set by bits, the
 * sample-and-hold clock set by rate, and the frequency band set by the focus parameters. Each case
 * sets its parameters on an EffectRig before building the effect from it. Stages not under test
 * are kept out of the way with 16 bits or a rate equal to the host's.
 */
#include "effects/classic/Bitcrush.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The signal is a slow sine with a peak of 0.9 and a period of about 511 samples, channel 1
// running one radian ahead.
juce::AudioBuffer<float> ramp (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.9f * std::sin (0.0123f * (float) i + (float) ch));
    return b;
}
} // namespace

TEST (Bitcrush, SixteenBitsAtTheSampleRateRoundToTheGrid)
{
    EffectRig rig (pid::crush, 0, 48000.0);
    rig.set ("bits", 16.0f);
    rig.set ("rate", 48000.0f);
    auto crush = rig.make<Bitcrush>();
    const auto in = ramp (4096);
    const auto out = rig.render (*crush, in);
    // The step is 2 to the power 1 - bits: 2^-15 at 16 bits, and 1 at one bit, as the last test
    // uses.
    const float q = std::pow (2.0f, -15.0f);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), std::round (in.getSample (0, i) / q) * q) << i;
}

TEST (Bitcrush, HoldLengthsFollowTheRate)
{
    {
        EffectRig rig (pid::crush, 0, 44100.0);
        rig.set ("bits", 16.0f);
        auto crush = rig.make<Bitcrush>();
        const auto out = rig.render (*crush, ramp (400));
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (0, i - i % 4)) << i;   // 11,025 Hz: four samples each
    }
    EffectRig rig (pid::crush, 0, 44100.0);
    rig.set ("bits", 16.0f);
    rig.set ("rate", 30000.0f);
    auto crush = rig.make<Bitcrush>();
    const auto in = ramp (400);
    const auto out = rig.render (*crush, in);
    // The hold clock: a sample is taken whenever the phase reaches 1; runs of one or two.
    double phase = 1.0;
    // r is about 0.680, so the indices taken run 0, 0, 2, 3, 3, 5.
    const double r = 30000.0 / 44100.0;
    int taken = 0;
    for (int i = 0; i < 400; ++i)
    {
        if (phase >= 1.0)
        {
            // Keeping the fraction holds the average at 30000 samples a second; setting the phase
            // to 0 would stretch every hold to two samples.
            phase -= std::floor (phase);
            taken = i;
        }
        phase += r;
        ASSERT_EQ (out.getSample (0, i), std::round (in.getSample (0, taken) / std::pow (2.0f, -15.0f)) * std::pow (2.0f, -15.0f)) << i;
    }
}

TEST (Bitcrush, OneBitRoundsHalvesAwayAndFocusKeepsTheRest)
{
    {
        EffectRig rig (pid::crush, 0, 48000.0);
        rig.set ("bits", 1.0f);
        rig.set ("rate", 48000.0f);
        auto crush = rig.make<Bitcrush>();
        juce::AudioBuffer<float> in (1, 4);
        // At one bit these inputs can land on -1, 0 or 1. A result of -0 for -0.49 passes as well,
        // since it compares equal to 0.
        const float values[] = { 0.49f, -0.49f, 0.5f, -0.5f };
        for (int i = 0; i < 4; ++i)
            in.setSample (0, i, values[i]);
        const auto out = rig.render (*crush, in);
        EXPECT_EQ (out.getSample (0, 0), 0.0f);
        EXPECT_EQ (out.getSample (0, 1), 0.0f);
        EXPECT_EQ (out.getSample (0, 2), 1.0f);
        EXPECT_EQ (out.getSample (0, 3), -1.0f);
    }
    {
        // A band of 1-2 kHz with the rest cut: a 100 Hz tone is (almost) gone.
        EffectRig rig (pid::crush, 0, 48000.0);
        rig.set ("bits", 16.0f);
        rig.set ("rate", 48000.0f);
        rig.set ("focusLow", 1000.0f);
        rig.set ("focusHigh", 2000.0f);
        rig.set ("focusCut", 1.0f);
        auto crush = rig.make<Bitcrush>();
        juce::AudioBuffer<float> tone (2, 48000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 48000; ++i)
                tone.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / 48000.0));
        const auto out = rig.render (*crush, tone);
        EXPECT_LT (amplitudeAt (out, 0, 100.0, 48000.0, 4800), 0.1);

        rig.set ("focusCut", 0.0f);
        // A second effect is built so that no filter state from the cut run carries over. With the
        // cut off, the tone outside the band passes at its full 0.5.
        auto kept = rig.make<Bitcrush>();
        const auto whole = rig.render (*kept, tone);
        EXPECT_NEAR (amplitudeAt (whole, 0, 100.0, 48000.0, 4800), 0.5, 0.01);
    }
}
