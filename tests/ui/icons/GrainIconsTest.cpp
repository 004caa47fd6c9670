/*
 * Checks the grain pictures by their state instead of their pixels: when grains are born and fade,
 * where they land, and how a splinter's repeats are timed, placed and lit. Births are measured on
 * the icon's own clock, which moves on with the frames run, so the expected counts follow from the
 * number of frames.
 */
#include "ui/icons/GrainIcons.h"

#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
namespace
{
int bornWithin (const ui::GranularIcon& icon, float seconds)
{
    // A grain's birth time stays in the ring after the grain has faded, so this counts births and
    // not live grains.
    int n = 0;
    for (const auto& grain : icon.grainRing())
        n += icon.clock() - grain.birthTime < seconds ? 1 : 0;
    return n;
}
} // namespace

TEST (GrainIcons, FrozenGrainsKeepComingAndUnfrozenOnesFadeInSilence)
{
    TimePicture<ui::GranularIcon> p (pid::granular);
    p.make ({ { "freeze", 1.0f }, { "density", 20.0f }, { "size", 80.0f } });
    p.run (120);
    EXPECT_NEAR (bornWithin (p.picture(), 1.0f), 20, 1) << "density per second while frozen";
    EXPECT_TRUE (p.run (1));

    p.set ("freeze", 0.0f);
    p.run (1);
    p.run (18);   // the grains' 0.3 s life
    EXPECT_EQ (p.picture().liveGrains(), 0);
    EXPECT_FALSE (p.run (1));

    // Active input spawns them again, at least one a second whatever the density.
    p.set ("density", 1.0f);
    p.run (30);
    // 130 frames are a little over 2 s, enough for two grains at one a second.
    p.feed (-12.0f, 130);
    EXPECT_NEAR (bornWithin (p.picture(), 2.0f), 2, 1);
}

TEST (GrainIcons, GrainsDrawnFromTheSeededGeneratorLandOnTheAxis)
{
    TimePicture<ui::GranularIcon> p (pid::granular);
    p.make ({ { "freeze", 1.0f }, { "delay", 1000.0f }, { "spray", 0.0f }, { "reverse", 1.0f } });
    p.run (30);
    for (const auto& grain : p.picture().grainRing())
        if (grain.birthTime > -50.0f)
        {
            EXPECT_FLOAT_EQ (grain.delaySeconds, 1.0f);
            EXPECT_GE (grain.height, 0.2f);
            EXPECT_LE (grain.height, 0.8f);
            EXPECT_TRUE (grain.reversed);
        }
}

TEST (GrainIcons, SplinterTimingAndRepeats)
{
    TimePicture<ui::SplinterIcon> p (pid::splinter);
    struct Case
    {
        const char* label;
        // Knob positions, followed by the timings expected from them. A whole note at 120 BPM is
        // 2000 ms, so a 64th is 2000 / 64 = 31.25 ms.
        float splice, delay, sync;
        float spliceMs, delayMs;
    } cases[] = {
        { "a whole note", 1.0f, 0.5f, 1.0f, 2000.0f, 2000.0f / 8.0f },
        { "a 64th", 0.0f, 0.0f, 1.0f, 31.25f, 0.0f },
        { "no delay at a fourteenth", 0.5f, 1.0f / 14.0f, 1.0f, 250.0f, 0.0f },
        { "free, at the top", 1.0f, 0.0f, 0.0f, 20000.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        p.make ({ { "splice", c.splice }, { "delay", c.delay }, { "sync", c.sync } });
        const auto t = p.picture().timing();
        EXPECT_NEAR (t.spliceMs, c.spliceMs, c.spliceMs * 1.0e-4f) << c.label;
        EXPECT_NEAR (t.delayMs, c.delayMs, 1.0e-3f) << c.label;
    }

    p.make ({ { "pitch", 1.0f }, { "recycle", 1.0f }, { "sync", 1.0f }, { "splice", 0.0f }, { "delay", 0.0f } });
    const auto climbing = ui::SplinterIcon::repeats (p.picture().timing());
    ASSERT_EQ (climbing.size(), 6u);
    // y grows downwards, so the raised pitch lifts the repeats, from 0.295 to 0.24 over five
    // steps.
    EXPECT_NEAR (0.5f * (climbing[0].y0 + climbing[0].y1), 0.295f, 1.0e-4f);
    EXPECT_NEAR (0.5f * (climbing[5].y0 + climbing[5].y1), 0.24f, 1.0e-4f);

    p.make ({ { "recycle", 0.1f } });
    const auto two = ui::SplinterIcon::repeats (p.picture().timing());
    // A third repeat would have a level of 0.1 x 0.1 = 0.01 and is left out.
    ASSERT_EQ (two.size(), 2u);
    EXPECT_FLOAT_EQ (two[1].level, 0.1f);
}

TEST (GrainIcons, SplinterRepeatsLightInTurnAfterAnOnset)
{
    TimePicture<ui::SplinterIcon> p (pid::splinter);
    p.make ({ { "sync", 0.0f }, { "splice", 0.5f }, { "delay", 0.5f }, { "recycle", 1.0f } });
    EXPECT_TRUE (p.run (1)) << "the first frame clears the all-lit start";
    EXPECT_EQ (p.picture().litRepeats, 0);

    const auto list = ui::SplinterIcon::repeats (p.picture().timing());
    ASSERT_EQ (list.size(), 6u);
    p.hit (-6.0f);
    int seen = 0;
    // litRepeats holds one bit per repeat, and the OR keeps bits that have gone dark since. The
    // loop stops at 0x3f, all six bits, or after 3600 frames, which is one minute.
    for (int i = 0; i < 60 * 60 && seen != 0x3f; ++i)
    {
        p.run (1);
        seen |= p.picture().litRepeats;
    }
    EXPECT_EQ (seen, 0x3f) << "each of the six lights once";
}
} // namespace lumvar::test
