/*
 * Checks the reverse effect sample by sample against positions computed from the tempo. At 48 kHz
 * a beat lasts 60 / bpm seconds, which gives the cell length, and each test then predicts which
 * input sample must be heard at which output sample. Noise shows exact reads, a single impulse
 * shows the feedback levels, and the last test compares the reported tail with the cell and
 * feedback settings.
 */
#include "effects/time/ReverseEffect.h"
#include "ReplayRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int fade = 192;   // 4 ms

struct ReverseRig : TempoEffectRig<ReverseEffect>
{
    explicit ReverseRig (std::initializer_list<std::pair<const char*, float>> settings, double bpm = 120.0)
        : TempoEffectRig (pid::reverse, settings, bpm)
    {
        // Fatal gtest assertions cannot be used in a constructor, so a false value is reported
        // here and the test carries on.
        EXPECT_TRUE (found);
    }
};
} // namespace

TEST (Reverse, EachCellIsThePreviousCellBackwardsOutsideItsFades)
{
    ReverseRig r ({ { "division", 8.0f } });   // "1/4" at 120 BPM: 24000-sample cells
    constexpr int cell = 24000;
    const auto in = noiseSignal (5 * cell, 14);
    const auto out = r.host.render (*r.effect, in);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (out.getMagnitude (ch, 0, cell), 0.0f);   // nothing recorded yet
        for (int c = 1; c < 5; ++c)
        {
            const int start = c * cell;
            EXPECT_EQ (out.getSample (ch, start), 0.0f);   // the reversal's first and last samples are silent
            EXPECT_EQ (out.getSample (ch, start + cell - 1), 0.0f);
            // The newest sample plays first: in cell 1, offset 192 is output sample 24192 and must
            // equal input sample 23807. Equality is exact because the gain between the fades is 1.
            for (int j = fade; j < cell - fade; ++j)
                ASSERT_EQ (out.getSample (ch, start + j), in.getSample (ch, start - 1 - j)) << "cell " << c << " " << j;
            // The fades are linear: halfway in, half the level.
            EXPECT_FLOAT_EQ (out.getSample (ch, start + fade / 2), 0.5f * in.getSample (ch, start - 1 - fade / 2));
        }
    }
}

TEST (Reverse, FeedbackGivesEachReversalAQuieterCopyOfTheLastPlayingForwards)
{
    ReverseRig r ({ { "division", 8.0f }, { "feedback", 0.5f } });
    // The impulse must stay clear of the 192-sample fades both ways round: 1000 samples in when
    // forwards, 22999 when reversed, with the end fade starting at 23808. Closer to an edge, the
    // fades would scale the levels expected below.
    constexpr int cell = 24000, at = 1000;
    juce::AudioBuffer<float> in (2, 5 * cell);
    in.clear();
    in.setSample (0, at, 1.0f);
    in.setSample (1, at, 1.0f);
    const auto out = r.host.render (*r.effect, in);

    struct Echo { int position; float level; };
    // With these numbers the echoes fall at samples 46999, 49000, 94999 and 97000, halving from
    // one to the next.
    const Echo echoes[] = { { cell + cell - 1 - at, 1.0f },   // the impulse reversed
                            { 2 * cell + at, 0.5f },          // the reversal reversed: forwards again
                            { 3 * cell + cell - 1 - at, 0.25f },
                            { 4 * cell + at, 0.125f } };
    float rest = 0.0f;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        bool echo = false;
        for (const auto& e : echoes)
            if (i == e.position)
            {
                EXPECT_FLOAT_EQ (out.getSample (0, i), e.level) << i;
                EXPECT_FLOAT_EQ (out.getSample (1, i), e.level) << i;
                echo = true;
            }
        if (! echo)
            rest = std::max (rest, std::abs (out.getSample (0, i)));
    }
    EXPECT_EQ (rest, 0.0f);
}

TEST (Reverse, TwelveSecondCellsAreCutIntoSegmentsOfEightAndFourSeconds)
{
    // Four beats at 20 BPM last 12 seconds.
    ReverseRig r ({ { "division", 13.0f } }, 20.0);   // "1/1" at 20 BPM
    const int second = (int) rate;
    const auto in = noiseSignal (17 * second, 15, 1);
    const auto out = r.host.render (*r.effect, in);
    // 0..8 s plays backwards from 8 s until the cell ends at 12 s; 8..12 s then plays backwards from 12 s to 16 s.
    for (int t = 8 * second + fade; t < 12 * second - fade; t += 7)
        ASSERT_EQ (out.getSample (0, t), in.getSample (0, 16 * second - 1 - t)) << t;
    // Just after 12 s this reads input just before 12 s, and just before 16 s it reads input just
    // after 8 s.
    for (int t = 12 * second + fade; t < 16 * second - fade; t += 7)
        ASSERT_EQ (out.getSample (0, t), in.getSample (0, 24 * second - 1 - t)) << t;
    // The second cell's first segment covers 12 to 20 s, so at 16 s it is still being recorded and
    // there is nothing to play.
    EXPECT_EQ (out.getMagnitude (0, 16 * second, second), 0.0f);
}

TEST (Reverse, TheTailCoversTheReversalAndEveryFeedbackPassUpToThirtySeconds)
{
    struct Case { float division; double bpm; float feedback; double tail; };
    // A pass over a half-second cell takes one second, half to record and half to play. With
    // feedback 0.5, ten passes bring the level to 0.5^10, just under a thousandth, hence 10 s;
    // with 0.9 that takes 66 passes, which the limit cuts to 30 s. An 8 s segment needs 8 s to
    // record and 8 s to play, hence 16 s.
    const Case cases[] = {
        { 8.0f, 120.0, 0.0f, 1.0 },    // a half-second cell, recorded then played
        { 8.0f, 120.0, 0.9f, 30.0 },   // 66 passes, limited
        { 8.0f, 120.0, 0.5f, 10.0 },   // ten passes
        { 13.0f, 20.0, 0.0f, 16.0 },   // segments of at most 8 s
        { 13.0f, 5.0, 0.0f, 16.0 },    // a tempo below 20 counts as 20
    };
    for (const auto& c : cases)
    {
        ReverseRig r ({ { "division", c.division }, { "feedback", c.feedback } }, c.bpm);
        EXPECT_NEAR (r.effect->getTailSeconds(), c.tail, 1.0e-9) << c.division << " " << c.bpm << " " << c.feedback;
    }
}
