#include "ui/icons/DuckIcon.h"
#include "ui/icons/MultibandIcon.h"

#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
TEST (DuckIcon, OneCycleOfTheDivisionAtTheTempo)
{
    TimePicture<ui::DuckIcon> p (pid::duck);
    p.make ({ { "division", 8.0f }, { "attack", 1.0f }, { "hold", 30.0f }, { "release", 200.0f }, { "amount", -48.0f } });
    p.run (1);
    EXPECT_FLOAT_EQ (p.picture().cycleMs, 500.0f);

    // Closed by the second of 65 points, held to 30 ms, then recovering to e^-2.35 at the end of the cycle.
    EXPECT_NEAR (p.picture().duckShape (500.0f / 64.0f), 1.0f, 1.0e-3f);
    EXPECT_NEAR (p.picture().duckShape (29.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (p.picture().duckShape (500.0f), std::exp (-2.35f), 1.0e-4f);
    const auto image = p.render (200, 200);
    EXPECT_NEAR (inkiestRow (image, 100, 200, 16, 20), 180, 2) << "full depth at 0.9 h";
    EXPECT_NEAR (inkiestRow (image, 20, 100, 186, 190), 0.15f * 200 + 0.75f * 200 * std::exp (-2.35f), 2);

    p.tempo().bpm.store (120.1);
    p.run (1);
    EXPECT_FLOAT_EQ (p.picture().cycleMs, 500.0f) << "less than half a millisecond";
    p.tempo().bpm.store (60.0);
    p.run (1);
    EXPECT_FLOAT_EQ (p.picture().cycleMs, 1000.0f);
}

TEST (DuckIcon, TheDotFollowsTheEffectAndFadesForGoodWhenItStopsPublishing)
{
    TimePicture<ui::DuckIcon> p (pid::duck);
    p.make();
    for (int i = 0; i < 12; ++i)
    {
        p.indicator (0, 0.5f + 0.01f * (float) i);
        p.indicator (1, 0.02f * (float) i);
        p.run (1);
    }
    EXPECT_FLOAT_EQ (p.picture().dotPresence, 1.0f) << "in within 0.1 s";
    EXPECT_NEAR (p.picture().cyclePosition, 0.22f, 1.0e-6f);

    // Values frozen: 15 unchanged reads, then 0.3 s of fade, then off for as long as nothing changes.
    p.run (14);
    EXPECT_FLOAT_EQ (p.picture().dotPresence, 1.0f);
    p.run (1);
    EXPECT_LT (p.picture().dotPresence, 1.0f);
    p.run (18);
    EXPECT_FLOAT_EQ (p.picture().dotPresence, 0.0f);
    EXPECT_FALSE (p.run (600));
    EXPECT_FLOAT_EQ (p.picture().dotPresence, 0.0f);

    // From the side chain (-1) the place is estimated from the depth: none at the right end, full at the left.
    p.indicator (1, -1.0f);
    p.indicator (0, 0.0f);
    p.run (1);
    EXPECT_FLOAT_EQ (p.picture().cyclePosition, 1.0f);
    p.set ("hold", 0.0f);
    p.run (30);
    p.indicator (0, 1.0f);
    p.run (1);
    EXPECT_FLOAT_EQ (p.picture().cyclePosition, 0.0f);
}

TEST (MultibandIcon, PublishedReductionsLowerTheBandLines)
{
    TimePicture<ui::MultibandIcon> p (pid::multiband);
    p.make ({ { "lowFreq", 200.0f }, { "highFreq", 2500.0f }, { "lowGain", 0.0f }, { "midGain", 0.0f }, { "highGain", 0.0f } });
    const auto publish = [&p] (float lowDb, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            p.indicator (0, lowDb + ((i & 1) != 0 ? 1.0e-4f : 0.0f));
            p.run (1);
        }
    };

    // Reduction grows with the 25 ms constant: within 0.02 dB of 10 dB in a quarter second.
    publish (-10.0f, 3);
    const float afterThree = p.picture().shownReduction[0];
    EXPECT_LT (afterThree, -8.0f);
    publish (-10.0f, 12);
    EXPECT_NEAR (p.picture().shownReduction[0], -10.0f, 0.02f);

    // The level line 10 dB down sits at 0.45 + 0.18 of the height; the faint make-up line stays at 0.45.
    const auto image = p.render (400, 200);
    const int lowMiddle = (int) (400 * (0.05f + 0.9f * std::log (10.0f) / std::log (1000.0f) * 0.5f));
    EXPECT_NEAR (inkiestRow (image, 10, 190, lowMiddle - 2, lowMiddle + 2), 126, 1);
    EXPECT_GT (rowInk (image, 90, lowMiddle - 2, lowMiddle + 2), 0.0f);
    const int midMiddle = 200;
    EXPECT_NEAR (inkiestRow (image, 10, 190, midMiddle - 2, midMiddle + 2), 90, 1) << "no reduction in the mid band";

    // The effect stops: after 15 unchanged reads the bands release, with the slower 90 ms constant.
    p.run (14);
    EXPECT_NEAR (p.picture().shownReduction[0], -10.0f, 0.02f);
    p.run (3);
    EXPECT_GT (p.picture().shownReduction[0], -7.0f);
    EXPECT_LT (p.picture().shownReduction[0], -4.0f);
    p.run (60);
    EXPECT_FLOAT_EQ (p.picture().shownReduction[0], 0.0f);
    EXPECT_FALSE (p.run (1));
}

} // namespace lumvar::test
