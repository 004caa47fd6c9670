#include "effects/classic/FreqShift.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 44100.0;

juce::AudioBuffer<float> sine (double frequency, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

double db (double amplitude) { return 20.0 * std::log10 (amplitude / 0.5); }
} // namespace

TEST (FreqShift, MovesASineByTheShiftAndRejectsTheOtherSideband)
{
    struct Case { float shift; double wanted, unwanted; };
    for (const auto& c : { Case { 100.0f, 1100.0, 900.0 }, Case { -100.0f, 900.0, 1100.0 } })
    {
        EffectRig rig (pid::freqshift, 0, rate);
        rig.set ("shift", c.shift);
        auto shifter = rig.make<FreqShift>();
        const auto out = rig.render (*shifter, sine (1000.0, 44100));
        EXPECT_NEAR (db (amplitudeAt (out, 0, c.wanted, rate, 4410)), 0.0, 0.5) << c.shift;
        EXPECT_LT (db (amplitudeAt (out, 0, c.unwanted, rate, 4410)), -45.0) << c.shift;
        EXPECT_LT (db (amplitudeAt (out, 0, 1000.0, rate, 4410)), -45.0) << c.shift;
    }
}

TEST (FreqShift, SpreadShiftsTheRightChannelTheOtherWayAndMonoUsesTheLeftAmount)
{
    EffectRig rig (pid::freqshift, 0, rate);
    rig.set ("shift", 200.0f);
    rig.set ("spread", 1.0f);
    auto shifter = rig.make<FreqShift>();
    const auto out = rig.render (*shifter, sine (1000.0, 44100));
    EXPECT_NEAR (db (amplitudeAt (out, 0, 1200.0, rate, 4410)), 0.0, 0.5);
    EXPECT_NEAR (db (amplitudeAt (out, 1, 800.0, rate, 4410)), 0.0, 0.5);

    shifter->reset();
    const auto mono = rig.render (*shifter, sine (1000.0, 44100, 1));
    EXPECT_NEAR (db (amplitudeAt (mono, 0, 1200.0, rate, 4410)), 0.0, 0.5);
}

TEST (FreqShift, FeedbackRepeatsEveryDelayAndReportsItsTail)
{
    EffectRig rig (pid::freqshift, 0, rate);
    rig.set ("feedback", 0.5f);
    rig.set ("delay", 100.0f);
    rig.set ("shift", 0.0f);
    auto shifter = rig.make<FreqShift>();
    EXPECT_NEAR (shifter->getTailSeconds(), 1.097, 0.001);

    juce::AudioBuffer<float> click (2, 22050);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto out = rig.render (*shifter, click);
    // Each repeat arrives 4,410 samples after the last, at half its level.
    const float first = out.getMagnitude (0, 0, 100);
    const float second = out.getMagnitude (0, 4410, 100);
    const float third = out.getMagnitude (0, 8820, 100);
    EXPECT_LT (out.getMagnitude (0, 200, 4200), 0.01f);
    EXPECT_NEAR (second / first, 0.5f, 0.1f);
    EXPECT_NEAR (third / second, 0.5f, 0.1f);

    rig.set ("feedback", 0.0f);
    EXPECT_EQ (shifter->getTailSeconds(), 0.0);
}

TEST (FreqShift, NothingRunsBeforePrepareAndTheLongestDelayFits)
{
    EffectRig rig (pid::freqshift, 0, rate);
    FreqShift unprepared (rig.engine(), rig.prefix);
    auto in = sine (1000.0, 256);
    auto copy = in;
    unprepared.process (copy);
    EXPECT_EQ (maxAbsDifference (copy, in), 0.0f);

    rig.set ("feedback", 0.9f);
    rig.set ("delay", 1000.0f);
    auto shifter = rig.make<FreqShift>();
    const auto out = rig.render (*shifter, sine (1000.0, 100000));
    EXPECT_EQ (countNonFinite (out), 0);
}
