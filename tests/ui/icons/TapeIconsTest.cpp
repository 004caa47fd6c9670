/*
 * Checks how the tape pictures map a place in the drawn bar to a place in the recorded bar, and
 * how their playhead and segment lines behave. The mapping cases are tables run through one
 * template, which builds the picture, ticks it once and compares segment count, wrapped position
 * and gain. The remaining tests cover the shared waveform texture, the beat clock under host
 * transport and input level, and the lines counted in a rendered image.
 */
#include "ui/icons/TapeIcons.h"

#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
namespace
{
struct Sample
{
    // x and position are fractions of a bar; gain is 1 where the tape sounds and 0 where a gate
    // silences it.
    float x, position, gain;
};

struct Case
{
    const char* label;
    EffectType type;
    std::vector<std::pair<const char*, float>> settings;
    int segments;
    // May be empty when only the segment count matters.
    std::vector<Sample> samples;
};

template <typename Icon>
void check (const Case& c)
{
    TimePicture<Icon> p (c.type);
    for (const auto& [name, value] : c.settings)
        p.set (name, value);
    p.make();
    p.run (1);
    EXPECT_EQ (p.picture().segmentCount(), c.segments) << c.label;
    for (const auto& s : c.samples)
    {
        // Passed by reference and filled in by sourcePosition.
        float gain = 1.0f;
        const float position = p.picture().sourcePosition (s.x, gain);
        // The source may run outside the bar, so only the fraction counts: speed 2 at 0.7 gives
        // 1.4, hence 0.4, and speed -1 at 0.3 gives -0.3, hence 0.7. A case expecting 0 must not
        // land a hair below a whole bar, which would wrap to nearly 1.
        EXPECT_NEAR (position - std::floor (position), s.position, 1.0e-4f) << c.label << " at " << s.x;
        EXPECT_EQ (gain, s.gain) << c.label << " at " << s.x;
    }
}
} // namespace

TEST (TapeIcons, SourcePositionsAndSegmentsFollowEachEffect)
{
    const Case varispeed[] = {
        { "varispeed at 1 plays the bar as recorded", pid::varispeed, { { "speed", 1.0f } }, 1,
          { { 0.3f, 0.3f, 1 }, { 0.9f, 0.9f, 1 } } },
        { "varispeed up: twice through", pid::varispeed, { { "speed", 2.0f } }, 1, { { 0.3f, 0.6f, 1 }, { 0.7f, 0.4f, 1 } } },
        { "varispeed down to reverse: mirrored", pid::varispeed, { { "speed", -1.0f } }, 1,
          { { 0.3f, 0.7f, 1 }, { 0.9f, 0.1f, 1 } } },
        { "varispeed stopped", pid::varispeed, { { "speed", 0.0f } }, 1, { { 0.5f, 0.0f, 1 } } },
    };
    for (const auto& c : varispeed)
        check<ui::VarispeedIcon> (c);

    // Speed falls linearly from 1 to its target over the ramp, so the position is x - (1 - speed)
    // x² / (2 ramp) until the ramp ends. For speed 0.25 and ramp 1, x = 0.5 gives 0.5 - 0.09375 =
    // 0.40625. With speed and ramp 0.5, the ramp ends at 0.375 and the held speed adds 0.25 x 0.5,
    // giving 0.5 at x = 0.75.
    const Case slow[] = {
        { "slow at 1", pid::slow, { { "speed", 1.0f }, { "ramp", 0.7f } }, 1, { { 0.4f, 0.4f, 1 } } },
        { "slow to a quarter at once", pid::slow, { { "speed", 0.25f }, { "ramp", 0.0f } }, 1, { { 0.8f, 0.2f, 1 } } },
        { "slow ramp across the bar", pid::slow, { { "speed", 0.25f }, { "ramp", 1.0f } }, 1,
          { { 0.5f, 0.40625f, 1 }, { 0.999f, 0.625f - 0.00025f, 1 } } },
        { "slow ramp over half, then held", pid::slow, { { "speed", 0.5f }, { "ramp", 0.5f } }, 1,
          { { 0.25f, 0.21875f, 1 }, { 0.75f, 0.5f, 1 } } },
    };
    for (const auto& c : slow)
        check<ui::SlowIcon> (c);

    // Repeating plays the first segment in every slot. With four segments, 0.3 is 0.05 into the
    // second, so it reads 0.05, or 0.25 - 0.05 = 0.2 reversed. A gate of 0.5 closes after 0.125,
    // which silences 0.4 (0.15 in) though its position still advances.
    const Case stutter[] = {
        { "stutter off", pid::stutter, { { "repeat", 0.0f }, { "division", 8.0f } }, 4, { { 0.6f, 0.6f, 1 } } },
        { "stutter 1/4 gated at half", pid::stutter, { { "repeat", 1.0f }, { "division", 8.0f }, { "gate", 0.5f } }, 4,
          { { 0.3f, 0.05f, 1 }, { 0.4f, 0.15f, 0 }, { 0.8f, 0.05f, 1 } } },
        { "stutter reversed", pid::stutter,
          { { "repeat", 1.0f }, { "division", 8.0f }, { "gate", 1.0f }, { "reverse", 1.0f } }, 4, { { 0.3f, 0.2f, 1 } } },
        { "stutter 1/16T", pid::stutter, { { "division", 1.0f } }, 24, {} },
        { "stutter's finest division", pid::stutter, { { "division", 18.0f } }, 64, {} },
        { "stutter 1/64", pid::stutter, { { "division", 14.0f } }, 64, {} },
    };
    for (const auto& c : stutter)
        check<ui::StutterIcon> (c);

    // Each segment is mirrored within itself: 0.3 lies between 0.25 and 0.375, so it reads 0.25 +
    // 0.375 - 0.3 = 0.325.
    check<ui::ReverseIcon> ({ "reverse 1/8", pid::reverse, { { "division", 5.0f } }, 8,
                              { { 0.3f, 0.325f, 1 }, { 0.01f, 0.115f, 1 } } });
    check<ui::ReverseIcon> ({ "reverse 1/1", pid::reverse, { { "division", 13.0f } }, 1, { { 0.25f, 0.75f, 1 } } });
    // Chance 0 leaves each segment in place, which makes the expected positions independent of any
    // random draw.
    check<ui::ShuffleIcon> ({ "shuffle that never fires", pid::shuffle,
                              { { "division", 5.0f }, { "chance", 0.0f }, { "reverse", 0.0f } }, 8,
                              { { 0.3f, 0.3f, 1 }, { 0.95f, 0.95f, 1 } } });
}

TEST (TapeIcons, TheTextureIsEightBurstsABar)
{
    // Each eighth of the bar starts at the full sine and has decayed by e^-6 at its end.
    for (int k = 0; k < 8; ++k)
    {
        // The small offsets keep both points inside burst k despite float rounding. At the start
        // they cost about 0.9 x 6 x 0.0008 = 0.0043 of decay, within the 0.006 tolerance.
        const float start = (float) k / 8.0f + 1.0e-4f, end = (float) (k + 1) / 8.0f - 1.0e-4f;
        EXPECT_NEAR (ui::tapeTexture (start), std::sin (140.0f * start) * 0.9f, 6.0e-3f) << k;
        EXPECT_LT (std::abs (ui::tapeTexture (end)), 0.9f * std::exp (-5.5f)) << k;
    }
    // The texture repeats every bar, also for negative positions: 1.3 and -0.7 both fall on 0.3.
    EXPECT_NEAR (ui::tapeTexture (0.3f), ui::tapeTexture (1.3f), 1.0e-4f);
    EXPECT_NEAR (ui::tapeTexture (0.3f), ui::tapeTexture (-0.7f), 1.0e-4f);
}

TEST (TapeIcons, ThePlayheadFollowsTheHostAndRestsWhenNothingPlays)
{
    TimePicture<ui::VarispeedIcon> p (pid::varispeed);
    p.make ({ { "speed", 1.0f } });
    p.run (30);
    EXPECT_FALSE (p.run (1)) << "transport stopped and input silent";
    const double still = p.picture().beats();
    p.run (60);
    EXPECT_EQ (p.picture().beats(), still);

    p.tempo().ppq.store (17.5);
    p.tempo().ppqValid.store (true);
    p.tempo().playing.store (true);
    // A playing host sets the clock outright, so the picture jumps to 17.5 instead of counting up
    // to it.
    EXPECT_TRUE (p.run (1));
    EXPECT_DOUBLE_EQ (p.picture().beats(), 17.5);

    // With the transport stopped, an active input runs the clock on at the tempo.
    p.tempo().playing.store (false);
    p.tempo().bpm.store (120.0);
    const double before = p.picture().beats();
    p.feed (-12.0f, 60);
    // Sixty frames of 1/60 s at 120 bpm make 2 beats; the tolerance of 0.1 allows for three
    // frames.
    EXPECT_NEAR (p.picture().beats() - before, 2.0, 0.1);
}

TEST (TapeIcons, SegmentLinesOnlyUpToSixteenSegments)
{
    // Above the waveform's reach, the row at 0.13 h holds only the segment lines and the resting playhead.
    const auto linesDrawn = [] (float division)
    {
        TimePicture<ui::ReverseIcon> p (pid::reverse);
        p.make ({ { "division", division } });
        p.run (1);
        const auto image = p.render (400, 200);
        int columns = 0;
        // Counts only the step from blank to ink, so a line several pixels wide counts once.
        // Starting at 30 leaves out the resting playhead at the left but comes before the first
        // eighth, near 50.
        for (int x = 30; x < 400; ++x)
            columns += inkAt (image, x, 26) > 0.05f && inkAt (image, x - 1, 26) <= 0.05f ? 1 : 0;
        return columns;
    };
    EXPECT_EQ (linesDrawn (5.0f), 7) << "1/8: a line at every eighth";
    EXPECT_EQ (linesDrawn (0.0f), 0) << "1/32: 32 segments, no lines";
}
} // namespace lumvar::test
