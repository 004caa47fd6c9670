/*
 * Checks the frequency shifter by what comes out of it: tones go in and the level at chosen
 * frequencies is measured, or a click or noise goes in and the feedback loop's repeats and decay
 * are measured. Each test sets parameters on an EffectRig, makes a shifter from it and renders
 * whole buffers. The shifter keeps its loop state between renders, which the decay test relies on
 * when it follows noise with silence.
 */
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

// Level against the 0.5 peak that sine() writes, so 0 dB means the tone kept its input level and
// -45 dB is an amplitude of about 0.0028.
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
        // The input tone itself must be gone too, so no dry signal may be mixed into the output.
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
    // One channel must land on 1200 Hz; averaging the left and right amounts would leave the tone
    // at 1000 Hz.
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
    // 0.1 * (log (0.001) / log (0.5) + 1) = 0.1 * 10.97 = 1.097 s: the passes a 60 dB fall takes,
    // plus one.
    EXPECT_NEAR (shifter->getTailSeconds(), 1.097, 0.001);

    juce::AudioBuffer<float> click (2, 22050);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto out = rig.render (*shifter, click);
    // Each repeat arrives 4,410 samples after the last, at half its level.
    const float first = out.getMagnitude (0, 0, 100);
    const float second = out.getMagnitude (0, 4410, 100);
    const float third = out.getMagnitude (0, 8820, 100);
    // Samples 200 to 4399 must be nearly silent, which shows that the peaks come from separate
    // repeats.
    EXPECT_LT (out.getMagnitude (0, 200, 4200), 0.01f);
    EXPECT_NEAR (second / first, 0.5f, 0.1f);
    EXPECT_NEAR (third / second, 0.5f, 0.1f);

    rig.set ("feedback", 0.0f);
    // The same shifter answers for the new setting without being made again. The sum above would
    // still give one pass, 0.1 s, at zero feedback, so exactly zero is a case of its own.
    EXPECT_EQ (shifter->getTailSeconds(), 0.0);
}

TEST (FreqShift, NothingRunsBeforePrepareAndTheLongestDelayFits)
{
    EffectRig rig (pid::freqshift, 0, rate);
    // Built directly instead of through rig.make, so process runs without a prepare and must leave
    // the samples as they were.
    FreqShift unprepared (rig.engine(), rig.prefix);
    auto in = sine (1000.0, 256);
    auto copy = in;
    unprepared.process (copy);
    EXPECT_EQ (maxAbsDifference (copy, in), 0.0f);

    rig.set ("feedback", 0.9f);
    rig.set ("delay", 1000.0f);
    auto shifter = rig.make<FreqShift>();
    // 100,000 samples are about 2.27 delays of 44,100, so the signal goes round the loop twice at
    // the longest delay.
    const auto out = rig.render (*shifter, sine (1000.0, 100000));
    EXPECT_EQ (countNonFinite (out), 0);
}

TEST (FreqShift, TheLoopDiesAwayAtTheStrongestFeedbackWhereverTheShiftFolds)
{
    // The repeats of a shift that folds them past Nyquist or through 0 Hz, at the shortest delays, where a loop
    // that gains shows soonest: after the noise, each setting falls by 60 dB within its reported tail and the
    // quarter second the all-pass pair and the band limits take to ring out.
    struct Case { float feedback, delayMs, shift, spread; };
    // Positive shifts take full spread, so the two channels move in opposite directions; negative
    // ones move both channels down together.
    std::vector<Case> cases;
    for (float feedback : { 0.9f, 0.95f })
        for (float delayMs : { 1.0f, 10.0f })
            for (float shift : { -8000.0f, -1000.0f, -50.0f, 50.0f, 1000.0f, 8000.0f })
                cases.push_back ({ feedback, delayMs, shift, shift > 0.0f ? 1.0f : 0.0f });
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("feedback " + std::to_string (c.feedback) + ", " + std::to_string (c.delayMs) + " ms, shift "
                      + std::to_string (c.shift));
        EffectRig rig (pid::freqshift, 0, rate);
        rig.set ("feedback", c.feedback);
        rig.set ("delay", c.delayMs);
        rig.set ("shift", c.shift);
        rig.set ("spread", c.spread);
        auto shifter = rig.make<FreqShift>();
        const auto loud = rig.render (*shifter, makeSignal (Signal::noise, 44100, rate, 0.0, 1.0f));
        const float top = std::max (loud.getMagnitude (0, 0, 44100), loud.getMagnitude (1, 0, 44100));
        EXPECT_LT (top, 20.0f);
        const int tail = (int) std::ceil ((shifter->getTailSeconds() + 0.25) * rate);
        // There is no reset in between: the silence has to start with the loop still full of
        // noise. The last 4410 samples are the window measured.
        const auto after = rig.render (*shifter, makeSignal (Signal::silence, tail + 4410, rate));
        const float late = std::max (after.getMagnitude (0, tail, 4410), after.getMagnitude (1, tail, 4410));
        EXPECT_LT (late, 1.0e-3f * top);
    }
}

TEST (FreqShift, EachRepeatIsShiftedOnceMore)
{
    // A 1 kHz burst at +100 Hz: the output, then the repeats 50 ms apart at 1,200 and 1,300 Hz, each at the feedback
    // share of the one before.
    EffectRig rig (pid::freqshift, 0, rate);
    rig.set ("shift", 100.0f);
    rig.set ("feedback", 0.5f);
    rig.set ("delay", 50.0f);
    auto shifter = rig.make<FreqShift>();
    auto burst = sine (1000.0, 3 * 2205);
    for (int ch = 0; ch < 2; ++ch)
        burst.applyGain (ch, 2205, 2 * 2205, 0.0f);
    const auto out = rig.render (*shifter, burst);
    // Each window sits in the middle of one 50 ms pass, clear of the burst's edges.
    const double first = amplitudeAt (out, 0, 1100.0, rate, 441, 1323);
    // 1323 samples are 30 ms, which holds whole cycles of 1100, 1200 and 1300 Hz (33, 36 and 39),
    // so no partial cycle skews a reading.
    const double second = amplitudeAt (out, 0, 1200.0, rate, 2205 + 441, 1323);
    const double third = amplitudeAt (out, 0, 1300.0, rate, 4410 + 441, 1323);
    EXPECT_NEAR (db (first), 0.0, 0.5);
    EXPECT_NEAR (second / first, 0.5, 0.03);
    EXPECT_NEAR (third / second, 0.5, 0.03);
}
