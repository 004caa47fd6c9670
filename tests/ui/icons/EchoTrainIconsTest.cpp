/*
 * Checks the echo pictures, which draw one bar per echo, from their settings down to the pixels.
 * The helpers build an icon through TimePicture, run one frame so that its tap list exists, and
 * compare that list bar by bar with times and levels worked out by hand. The later tests go by
 * what run() and tick() return, true while the picture needs repainting, so a picture must have
 * settled before a setting, the tempo or an onset is tried on it.
 */
#include "ui/icons/EchoTrainIcons.h"

#include "effects/classic/Delay.h"
#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
namespace
{
using ui::Tap;

struct ExpectedTap
{
    // Seconds after the onset, and a level relative to the first echo: a train starts at 1, except
    // the chamber's second line, which starts at 0.8.
    float time, level;
    // 0 where the bars do not alternate; ping-pong swaps between 1 and -1, starting on 1.
    int lane;
    bool secondary;
};

template <typename Icon>
std::vector<Tap> tapsOf (EffectType type, std::initializer_list<std::pair<const char*, float>> settings)
{
    TimePicture<Icon> p (type);
    p.make (settings);
    // The taps are read only after a frame has run, and they go back by value because the fixture
    // and its icon end with this function.
    p.run (1);
    return p.picture().currentTaps();
}

void expectTaps (const std::vector<Tap>& taps, const std::vector<ExpectedTap>& expected, float timeTolerance,
                 const char* label)
{
    // A wrong count ends only this helper, before the loop could index past the shorter list; the
    // calling test goes on to its next case.
    ASSERT_EQ (taps.size(), expected.size()) << label;
    for (size_t i = 0; i < taps.size(); ++i)
    {
        EXPECT_NEAR (taps[i].time, expected[i].time, timeTolerance) << label << " bar " << i;
        EXPECT_NEAR (taps[i].level, expected[i].level, 1.0e-3f) << label << " bar " << i;
        EXPECT_EQ (taps[i].lane, expected[i].lane) << label << " bar " << i;
        EXPECT_EQ (taps[i].secondary, expected[i].secondary) << label << " bar " << i;
    }
}
} // namespace

TEST (EchoTrainIcons, TapListsFollowEachEffectsSettings)
{
    // Each pass halves the level. The bar at 2.0 s is the last one inside the window, as a fifth
    // would fall at 2.5 s.
    expectTaps (tapsOf<ui::DelayIcon> (pid::delay, { { "time", 500.0f }, { "feedback", 0.5f }, { "mode", 1.0f } }),
                { { 0.5f, 1.0f, 0, false }, { 1.0f, 0.5f, 0, false }, { 1.5f, 0.25f, 0, false }, { 2.0f, 0.125f, 0, false } },
                1.0e-4f, "delay, stereo");
    expectTaps (tapsOf<ui::DelayIcon> (pid::delay, { { "time", 500.0f }, { "feedback", 0.5f }, { "mode", 0.0f } }),
                { { 0.5f, 1.0f, 1, false }, { 1.0f, 0.5f, -1, false }, { 1.5f, 0.25f, 1, false }, { 2.0f, 0.125f, -1, false } },
                1.0e-4f, "delay, ping-pong");
    expectTaps (tapsOf<ui::DelayIcon> (pid::delay, { { "time", 500.0f }, { "feedback", 0.01f } }),
                { { 0.5f, 1.0f, 0, false } }, 1.0e-4f, "delay, feedback below one step");

    // The chamber's feedback knob at 0 still loops at 0.05: two bars per line.
    expectTaps (tapsOf<ui::EchoChamberIcon> (pid::echochamber, { { "mode", 1.0f }, { "time", 500.0f }, { "time2", 300.0f },
                                                                 { "feedback", 0.0f } }),
                { { 0.5f, 1.0f, 0, false }, { 1.0f, 0.05f, 0, false }, { 0.3f, 0.8f, 0, true }, { 0.6f, 0.04f, 0, true } },
                1.0e-4f, "echo chamber, dual, no feedback");
    const float fb = 0.8f;   // the chamber's gain at half travel
    // Four repeats share 1000 ms, so the bars are 0.25 s apart. The gain of 0.8 is spread over two
    // bars, which makes each step sqrt (0.8) = 0.894 and the levels 1, 0.894, 0.8 and 0.716.
    expectTaps (tapsOf<ui::EchoChamberIcon> (pid::echochamber, { { "mode", 3.0f }, { "repeats", 4.0f }, { "sync", 0.0f },
                                                                 { "rhythmLength", 1000.0f }, { "feedback", 0.5f } }),
                { { 0.25f, 1.0f, 0, false }, { 0.5f, std::sqrt (fb), 0, false }, { 0.75f, fb, 0, false },
                  { 1.0f, fb * std::sqrt (fb), 0, false } },
                1.0e-4f, "echo chamber, rhythm");

    // Twin tap in beats at 120 BPM: A 0.147 x 4.072 beats = 0.2993 s, B 0.098 x 4.072 = 0.1995 s, loops of 0.8.
    const float tA = 0.147f * 4.072f * 0.5f, tB = 0.098f * 4.072f * 0.5f;
    std::vector<ExpectedTap> pingPong;
    float t = tA, level = 1.0f;
    // The two lines take turns, so the gaps do too: 0.2993, 0.4988, 0.7981 s and so on. The eighth
    // bar lands at 4 x 0.4988 = 1.995 s, just inside the two seconds, at level 0.8^7 = 0.21.
    for (int i = 0; i < 8; ++i)
    {
        pingPong.push_back ({ t, level, i % 2 == 0 ? 1 : -1, i % 2 == 1 });
        t += i % 2 == 0 ? tB : tA;
        level *= 0.8f;
    }
    expectTaps (tapsOf<ui::TwinTapIcon> (pid::twintap, { { "algorithm", 5.0f }, { "unitA", 1.0f }, { "unitB", 1.0f },
                                                         { "beatsA", 0.147f }, { "beatsB", 0.098f }, { "adjust", 0.0f },
                                                         { "fbA", 0.8f }, { "fbB", 0.8f } }),
                pingPong, 2.0e-3f, "twin tap, ping-pong");
}

TEST (EchoTrainIcons, NoTrainHasMoreThanSixtyFourBars)
{
    // "1/64T" at 120 BPM repeats every 1/48 s with the feedback at full: the cap, not the two seconds, ends it.
    const auto chamber = tapsOf<ui::EchoChamberIcon> (pid::echochamber, { { "mode", 0.0f }, { "sync", 1.0f },
                                                                          { "division", 14.0f }, { "feedback", 1.0f } });
    ASSERT_EQ (chamber.size(), 64u);
    EXPECT_NEAR (chamber.back().time, 64.0f / 48.0f, 1.0e-4f);

    // A zero period on line A with a frozen loop: the "Classic" second train would repeat at tB for ever.
    const auto twin = tapsOf<ui::TwinTapIcon> (pid::twintap, { { "algorithm", 0.0f }, { "unitA", 0.0f }, { "timeA", 0.0f },
                                                               { "unitB", 1.0f }, { "beatsB", 0.1f }, { "freeze", 1.0f } });
    ASSERT_EQ (twin.size(), 64u);
    for (const auto& tap : twin)
        EXPECT_TRUE (tap.secondary);
}

TEST (EchoTrainIcons, ARawSettingOrTheTempoAloneRebuildsTheTaps)
{
    TimePicture<ui::DelayIcon> p (pid::delay);
    p.make ({ { "time", 500.0f }, { "feedback", 0.5f }, { "sync", 1.0f }, { "mode", 1.0f } });
    p.run (30);
    // A beat lasts 0.5 s at the starting 120 BPM; at the 60 BPM set below, the same division takes
    // twice as long.
    const float synced = noteDivisions[divisionForTime (500.0f)].beats * 0.5f;
    ASSERT_FALSE (p.picture().currentTaps().empty());
    EXPECT_NEAR (p.picture().currentTaps().front().time, synced, 1.0e-4f);
    EXPECT_FALSE (p.run (1)) << "settled";

    p.tempo().bpm.store (60.0);
    EXPECT_TRUE (p.run (1));
    EXPECT_NEAR (p.picture().currentTaps().front().time, 2.0f * synced, 1.0e-4f) << "tempo in sync mode";

    p.set ("sync", 0.0f);
    EXPECT_TRUE (p.run (1));
    EXPECT_NEAR (p.picture().currentTaps().front().time, 0.5f, 1.0e-4f) << "sync switched off";

    p.tempo().bpm.store (90.0);
    EXPECT_FALSE (p.run (1)) << "the tempo does not matter while free";

    p.set ("mode", 0.0f);
    EXPECT_TRUE (p.run (1));
    EXPECT_EQ (p.picture().currentTaps()[1].lane, -1) << "mode to ping-pong";

    TimePicture<ui::TwinTapIcon> twin (pid::twintap);
    twin.make ({ { "algorithm", 1.0f }, { "unitA", 1.0f }, { "unitB", 1.0f } });
    twin.run (30);
    // auto makes a copy here, so the rebuild after the algorithm change cannot alter the list it
    // is compared with.
    const auto parallel = twin.picture().currentTaps();
    twin.set ("algorithm", 3.0f);
    EXPECT_TRUE (twin.run (1));
    EXPECT_NE (twin.picture().currentTaps().size(), 0u);
    EXPECT_TRUE (twin.picture().currentTaps().back().time != parallel.back().time
                 || twin.picture().currentTaps().size() != parallel.size())
        << "algorithm";
}

TEST (EchoTrainIcons, FlashesRunForTwoPointSixSecondsAfterAnOnset)
{
    TimePicture<ui::DelayIcon> p (pid::delay);
    p.make ({ { "time", 500.0f }, { "feedback", 0.5f }, { "mode", 1.0f } });
    p.run (10);
    EXPECT_FALSE (p.run (1));

    p.hit (-6.0f);
    // tick() stands on the left of the && below so that it still runs on every frame after one has
    // returned false.
    bool allTrue = true;
    for (int i = 0; i < 150; ++i)   // 2.5 s
        allTrue = p.picture().tick (1.0f / 60.0f) && allTrue;
    EXPECT_TRUE (allTrue);
    p.run (12);
    EXPECT_FALSE (p.run (1)) << "past 2.6 s";

    // A frozen dub echo keeps its loop flashing, and wow keeps the bars swaying: always repainting.
    TimePicture<ui::DubEchoIcon> dub (pid::dubecho);
    // Wow is at 0, so the frozen loop alone has to keep the frames coming. 250 ms gives eight bars
    // in two seconds, none quieter than the first.
    dub.make ({ { "freeze", 1.0f }, { "wow", 0.0f }, { "sync", 0.0f }, { "time", 250.0f } });
    dub.run (30);
    EXPECT_TRUE (dub.run (1));
    ASSERT_EQ (dub.picture().currentTaps().size(), 8u);
    for (const auto& tap : dub.picture().currentTaps())
        EXPECT_FLOAT_EQ (tap.level, 1.0f);
}

TEST (EchoTrainIcons, EachBarFlashesAsItsEchoOfAnOnsetArrives)
{
    TimePicture<ui::DelayIcon> p (pid::delay);
    p.make ({ { "time", 500.0f }, { "feedback", 0.5f }, { "mode", 1.0f } });
    p.run (1);
    // The first bar stands at 0.285 of the width; across its middle row (0.9 - 0.375 of the height) its ink sums
    // its alpha times its width: 0.45 x 1.5 px at rest, 1 x 1.3 x 1.5 px at the height of a flash.
    const auto barInk = [&p]
    {
        // Summing the nine columns around x = 0.285 x 400 = 114 catches the whole bar, however its
        // edges fall between pixels.
        const auto image = p.render (400, 160);
        float sum = 0.0f;
        for (int x = 110; x < 119; ++x)
            sum += inkAt (image, x, 84);
        return sum;
    };
    EXPECT_NEAR (barInk(), 0.45f * 1.5f, 0.03f) << "at rest";
    p.hit (-6.0f);
    p.run (29);
    EXPECT_NEAR (barInk(), 0.45f * 1.5f, 0.03f) << "a frame before its echo";
    p.run (1);
    EXPECT_NEAR (barInk(), 1.3f * 1.5f, 0.05f) << "as the echo sounds, 0.5 s after the hit";
    p.run (30);
    EXPECT_NEAR (barInk(), 0.45f * 1.5f, 0.03f) << "0.5 s later";
}

TEST (EchoTrainIcons, OnlySmallPicturesDrawTheBaseline)
{
    TimePicture<ui::DelayIcon> p (pid::delay);
    p.make ({ { "time", 500.0f } });
    p.run (1);
    // Row 72 is 0.9 of the 80 px height, the line the bars stand on. 80 is the last height with a
    // baseline; one pixel more drops it.
    EXPECT_GT (rowInk (p.render (200, 80), 72, 11, 13), 0.08f);
    EXPECT_EQ (rowInk (p.render (200, 81), 72, 11, 13), 0.0f);
}
} // namespace lumvar::test
