#include "ui/icons/DynamicsIcons.h"

#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
TEST (DynamicsIcons, ClipperIdlesAtOnePointSixTimesItsCeilingBetweenGuidesAtTheCeiling)
{
    TimePicture<ui::ClipperIcon> p (pid::clipper);
    p.make ({ { "ceiling", -6.0f }, { "softness", 0.0f }, { "input", 0.0f } });
    p.run (10);
    EXPECT_NEAR (p.picture().ceilingGain(), 0.501f, 1.0e-3f);
    EXPECT_NEAR (p.picture().peak, 0.802f, 1.0e-3f);

    // Guides at 0.5 -+ 0.501 x 0.38 of the height; near the left end the traces are still close to the centre.
    const auto image = p.render (400, 200);
    EXPECT_NEAR (inkiestRow (image, 20, 90, 21, 23), (int) (200 * (0.5f - 0.501f * 0.38f)), 1);
    EXPECT_NEAR (inkiestRow (image, 110, 180, 21, 23), (int) (200 * (0.5f + 0.501f * 0.38f)), 1);
    // With softness 0 the after trace is flat on the guide at the sine's crest.
    EXPECT_NEAR (inkiestRow (image, 20, 90, 108, 112), (int) (200 * (0.5f - 0.501f * 0.38f)), 1);

    // With audio the peak follows the input after the input gain, at most 2.5.
    struct Case
    {
        float gainDb, inputDb, peak;
    } cases[] = { { 12.0f, -6.0f, 2.0f }, { 20.0f, 0.0f, 2.5f } };
    for (const auto& c : cases)
    {
        TimePicture<ui::ClipperIcon> audio (pid::clipper);
        audio.make ({ { "input", c.gainDb } });
        audio.feed (c.inputDb, 30);
        EXPECT_NEAR (audio.picture().peak, c.peak, 0.02f) << c.gainDb;
    }
}

TEST (DynamicsIcons, PummelIdlesWithTheDrivenSineOnItsGuides)
{
    TimePicture<ui::PummelIcon> p (pid::pummel);
    p.make ({ { "crush", 0.0f }, { "crunch", 0.0f }, { "darkness", 0.0f } });
    p.run (10);
    EXPECT_FLOAT_EQ (p.picture().signalDb, -12.0f);
    // Drive 5.48 - 12 dB: the before trace crests at tanh (1.111) x 0.425 of full scale, 1.006 guide levels.
    EXPECT_NEAR (p.picture().beforeAt (16), std::tanh (0.4721f / 0.425f) * 0.425f / 0.34f, 2.0e-3f);

    const auto image = p.render (400, 200);
    EXPECT_NEAR (inkiestRow (image, 5, 60, 21, 23), 28, 1) << "upper guide at 0.14 h";
    EXPECT_NEAR (inkiestRow (image, 140, 195, 21, 23), 172, 1) << "lower guide at 0.86 h";

    // Full darkness: the after trace is the plain sine at the clipped wave's peak.
    TimePicture<ui::PummelIcon> dark (pid::pummel);
    dark.make ({ { "darkness", 1.0f } });
    const float crest = dark.picture().afterAt (16);
    EXPECT_NEAR (dark.picture().afterAt (8), crest * std::sin (juce::MathConstants<float>::pi / 4.0f), 1.0e-4f);

    // The drive follows the input: up at once, back down over about 150 ms when the audio stops.
    p.feed (-6.0f, 20);
    EXPECT_NEAR (p.picture().signalDb, -3.0f, 0.1f);
}

TEST (DynamicsIcons, TransientFlashLeapsUpAndFallsWithTheSmoothing)
{
    TimePicture<ui::TransientIcon> p (pid::transient);
    p.make ({ { "attack", 1.0f }, { "sustain", -1.0f } });
    p.feed (-6.0f, 60);
    EXPECT_NEAR (p.picture().flash, 1.0f, 0.01f) << "full at -6 dB";

    // Whatever the frame time, a frame closes 60 % of the gap below the target.
    for (const float dt : { 0.001f, 0.1f })
    {
        p.picture().flash = 0.0f;
        p.feed (-6.0f, 1, dt);
        EXPECT_NEAR (p.picture().flash, 0.6f, 0.01f) << dt;
        p.feed (-6.0f, 30);
    }

    // Input stale: the activity falls over 0.3 s and the flash follows it with the 90 ms smoothing, not at once.
    p.run (16);
    EXPECT_GT (p.picture().flash, 0.85f);
    p.run (100);
    EXPECT_LT (p.picture().flash, 0.01f);
    EXPECT_FALSE (p.run (1));
}

TEST (DynamicsIcons, TransientAfterTraceCarriesTheGains)
{
    // Attack +9 dB: the after trace's peak (0.6 x 2.818) is drawn clamped at 0.12 h; the before trace peaks lower.
    TimePicture<ui::TransientIcon> p (pid::transient);
    p.make ({ { "attack", 1.0f }, { "sustain", -1.0f } });
    p.run (1);
    const auto image = p.render (400, 200);
    const int peakColumn = (int) (400 * (0.05f + 0.9f * 0.24f));
    EXPECT_NEAR (inkiestRow (image, 0, 200, peakColumn - 1, peakColumn + 1), 24, 2);
}

} // namespace lumvar::test
