#include "effects/classic/Delay.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 44100.0;

juce::AudioBuffer<float> impulse (int numSamples, bool left = true, bool right = true)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    b.setSample (0, 0, left ? 1.0f : 0.0f);
    b.setSample (1, 0, right ? 1.0f : 0.0f);
    return b;
}

struct DelayRig
{
    explicit DelayRig (std::initializer_list<std::pair<const char*, float>> settings) : rig (pid::delay, 0, rate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }
    std::unique_ptr<Delay> make() { return rig.make<Delay> (rig.processor.tempo); }
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& in) { auto d = make(); return rig.render (*d, in); }

    EffectRig rig;
};

/** The first sample of a channel at or above the threshold in magnitude, from start; -1 when there is none. */
int firstAbove (const juce::AudioBuffer<float>& b, int ch, float threshold, int start = 0)
{
    for (int i = start; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) >= threshold)
            return i;
    return -1;
}

/** Where an echo's energy sits, and its sum (its gain at DC), over a window of samples. */
std::pair<double, double> centroidAndSum (const juce::AudioBuffer<float>& b, int ch, int start, int length)
{
    double sum = 0.0, weighted = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        sum += b.getSample (ch, i);
        weighted += (double) i * b.getSample (ch, i);
    }
    return { weighted / sum, sum };
}
} // namespace

TEST (Delay, FirstEchoLandsOnItsSampleAndEachRepeatHalvesAtHalfFeedback)
{
    // 350 ms at 44.1 kHz is 15435 samples; the first echo is the raw line output, later ones pass the low-pass
    // (unity at DC), so their sums halve.
    DelayRig d ({ { "time", 350.0f }, { "feedback", 0.5f } });
    const auto out = d.render (impulse (3 * 15435 + 2000));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (firstAbove (out, ch, 1.0e-9f), 15435) << ch;
        EXPECT_FLOAT_EQ (out.getSample (ch, 15435), 1.0f);
        EXPECT_NEAR (centroidAndSum (out, ch, 15435 + 1, 15000).second, 0.0, 1.0e-6) << ch;
        EXPECT_EQ (firstAbove (out, ch, 1.0e-6f, 15436), 2 * 15435) << ch;
        EXPECT_NEAR (centroidAndSum (out, ch, 2 * 15435, 2000).second, 0.5, 1.0e-3) << ch;
        EXPECT_NEAR (centroidAndSum (out, ch, 3 * 15435, 2000).second, 0.25, 1.0e-3) << ch;
    }
    EXPECT_EQ (countNonFinite (out), 0);
}

TEST (Delay, StereoModesScaleTheLeftLineOnly)
{
    // 400 ms is 17640 samples; the left line's echo sits at the mode's ratio of it (spread over two samples when
    // the product has a fraction), the right line's at the full time.
    struct Case { int mode; double ratio; };
    const Case cases[] = { { 1, 1.0 }, { 2, 1.08 }, { 3, 0.75 }, { 4, 2.0 / 3.0 }, { 5, 0.5 }, { 6, 1.0 / 3.0 }, { 7, 0.25 } };
    for (const auto& c : cases)
    {
        DelayRig d ({ { "time", 400.0f }, { "feedback", 0.0f }, { "mode", (float) c.mode } });
        const auto out = d.render (impulse (20000));
        const auto [leftAt, leftSum] = centroidAndSum (out, 0, 1, 19999);
        const auto [rightAt, rightSum] = centroidAndSum (out, 1, 1, 19999);
        EXPECT_NEAR (leftAt, 17640.0 * c.ratio, 0.01) << c.mode;
        EXPECT_NEAR (leftSum, 1.0, 1.0e-5) << c.mode;
        EXPECT_NEAR (rightAt, 17640.0, 1.0e-6) << c.mode;
        EXPECT_NEAR (rightSum, 1.0, 1.0e-6) << c.mode;
    }
}

TEST (Delay, PingPongAlternatesSidesAndStereoKeepsThemApart)
{
    const int d = 4410;   // 100 ms
    for (int mode : { 0, 1 })
    {
        DelayRig rig ({ { "time", 100.0f }, { "feedback", 0.8f }, { "mode", (float) mode } });
        const auto out = rig.render (impulse (5 * d + 500, true, false));
        for (int echo = 1; echo <= 4; ++echo)
        {
            const double left = std::abs (centroidAndSum (out, 0, echo * d, 400).second);
            const double right = std::abs (centroidAndSum (out, 1, echo * d, 400).second);
            const bool onLeft = mode == 1 || echo % 2 == 1;
            EXPECT_NEAR (onLeft ? left : right, std::pow (0.8, echo - 1), 2.0e-3) << mode << " echo " << echo;
            EXPECT_LT (onLeft ? right : left, 1.0e-6) << mode << " echo " << echo;
        }
    }
}

TEST (Delay, SyncedTimeFollowsTheDivisionTheKnobSelectsAndTheTempo)
{
    // 350 ms selects "1/4T" (2/3 beat); a tempo under 20 counts as 20, and 12 s is held at 2.4 s.
    struct Case { float time; double bpm; double seconds; };
    const Case cases[] = { { 350.0f, 120.0, 1.0 / 3.0 }, { 600.0f, 100.0, 0.6 }, { 2000.0f, 10.0, 2.4 }, { 1.0f, 240.0, 0.03125 } };
    for (const auto& c : cases)
    {
        DelayRig d ({ { "time", c.time }, { "sync", 1.0f } });
        d.rig.processor.tempo.bpm = c.bpm;
        auto delay = d.make();
        EXPECT_NEAR (delay->delayTimeSamples(), c.seconds * rate, 1.0e-3) << c.time << " ms at " << c.bpm;
        EXPECT_NEAR (delay->getTailSeconds(), (std::log (0.001) / std::log (0.35) + 1.0) * c.seconds, 1.0e-5);
    }
}

TEST (Delay, TheTimeKnobIsCutIntoFourteenEqualStretchesFromShortestToLongest)
{
    // Where each stretch starts (ms), and the division it selects, shortest first.
    struct Stretch { float start; int division; };
    const Stretch stretches[] = { { 1.0f, 0 }, { 1.58f, 1 }, { 10.04f, 2 }, { 33.42f, 4 }, { 76.18f, 3 },
                                  { 141.92f, 5 }, { 233.73f, 7 }, { 354.38f, 6 }, { 506.37f, 8 }, { 692.04f, 10 },
                                  { 913.56f, 9 }, { 1173.0f, 11 }, { 1472.29f, 12 }, { 1813.3f, 13 } };
    for (size_t k = 1; k < std::size (stretches); ++k)
    {
        EXPECT_EQ (Delay::divisionForTime (stretches[k].start + 0.02f), stretches[k].division) << k;
        EXPECT_EQ (Delay::divisionForTime (stretches[k].start - 0.02f), stretches[k - 1].division) << k;
        EXPECT_GT (divisionBeats (stretches[k].division), divisionBeats (stretches[k - 1].division)) << k;
    }
    for (const auto& s : stretches)
        EXPECT_EQ (Delay::divisionForTime (Delay::timeForDivision (s.division)), s.division);
}

TEST (Delay, TailFollowsTimeAndFeedback)
{
    struct Case { float time, feedback; double tail; };
    const Case cases[] = { { 2000.0f, 0.95f, (std::log (0.001) / std::log (0.95) + 1.0) * 2.0 }, { 350.0f, 0.0f, 0.35 } };
    for (const auto& c : cases)
    {
        DelayRig d ({ { "time", c.time }, { "feedback", c.feedback } });
        EXPECT_NEAR (d.make()->getTailSeconds(), c.tail, 1.0e-4) << c.time;
    }
    EXPECT_NEAR ((std::log (0.001) / std::log (0.95) + 1.0) * 2.0, 271.4, 0.1);
}

TEST (Delay, ATimeChangeGlidesWhileEchoesSoundAndJumpsAfterSilence)
{
    DelayRig d ({ { "time", 100.0f }, { "feedback", 0.9f } });
    auto delay = d.make();
    juce::AudioBuffer<float> buffer (2, 441);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    delay->process (buffer);

    // Echoes are sounding: a new time is reached gradually.
    d.rig.set ("time", 200.0f);
    juce::AudioBuffer<float> silence (2, 4410 * 4);
    silence.clear();
    const auto echoes = d.rig.render (*delay, silence);
    const int next = firstAbove (echoes, 0, 0.05f, 4410 - 441 - 10);
    EXPECT_GT (next, 4410 - 441 - 10);
    EXPECT_LT (next, 2 * 4410 - 441 - 100) << "the first repeat after the change is not yet at 200 ms";

    // Once the echoes have died away (level below 0.00001, some 0.6 s after a level of 1), a new time jumps.
    d.rig.set ("feedback", 0.0f);
    d.rig.render (*delay, [] { juce::AudioBuffer<float> b (2, 2 * 44100); b.clear(); return b; }());
    d.rig.set ("time", 300.0f);
    const auto after = d.rig.render (*delay, impulse (20000));
    EXPECT_EQ (firstAbove (after, 0, 1.0e-6f), 13230);
}

TEST (Delay, ToneStageFiltersInputAndRepeatsAndAMonoBufferHearsTheLeftLine)
{
    // Tone 0: a 739 Hz low-pass on what enters the line; a 1 kHz sine loses about 4 dB there, 100 Hz almost
    // nothing. Tone 1: a 997 Hz high-pass on the output only.
    const auto sineAt = [] (double hz, int channels)
    {
        juce::AudioBuffer<float> b (channels, 22050);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
        return b;
    };
    struct Case { float tone; double hz, minDb, maxDb; };
    const Case cases[] = { { 0.0f, 100.0, -0.1, 0.1 }, { 0.0f, 3000.0, -26.0, -20.0 }, { 1.0f, 100.0, -41.0, -39.0 },
                           { 1.0f, 5000.0, -0.2, 0.1 } };
    for (const auto& c : cases)
    {
        DelayRig d ({ { "time", 10.0f }, { "feedback", 0.0f }, { "toneOn", 1.0f }, { "tone", c.tone } });
        const auto out = d.render (sineAt (c.hz, 2));
        const double dbs = 20.0 * std::log10 (amplitudeAt (out, 0, c.hz, rate, 11025));
        EXPECT_GT (dbs, c.minDb) << c.tone << " at " << c.hz;
        EXPECT_LT (dbs, c.maxDb) << c.tone << " at " << c.hz;
    }

    DelayRig mono ({ { "time", 10.0f }, { "mode", 7.0f } });
    juce::AudioBuffer<float> one (1, 2000);
    one.clear();
    one.setSample (0, 0, 1.0f);
    const auto out = mono.render (one);
    EXPECT_NEAR (centroidAndSum (out, 0, 1, 200).first, 110.25, 0.01);
}

TEST (Delay, DivisionsFollowTheTimeParametersOwnKnobTravel)
{
    // The conversions work the skew out themselves (no range object on the audio thread): they must agree with
    // the "time" parameter's range everywhere.
    EffectRig rig (pid::delay, 0, rate);
    const auto* time = findParameter (rig.processor, rig.prefix + "time");
    ASSERT_NE (time, nullptr);
    const auto& range = time->getNormalisableRange();
    const int order[] = { 0, 1, 2, 4, 3, 5, 7, 6, 8, 10, 9, 11, 12, 13 };
    for (float ms = 1.0f; ms <= 2000.0f; ms += 0.37f)
        ASSERT_EQ (Delay::divisionForTime (ms), order[(int) std::nearbyint (range.convertTo0to1 (ms) * 13.0f)]) << ms;
    for (int k = 0; k < 14; ++k)
        EXPECT_FLOAT_EQ (Delay::timeForDivision (order[k]), range.convertFrom0to1 ((float) k / 13.0f)) << k;
}
