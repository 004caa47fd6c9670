/*
 * Exercises a level meter in three ways: its mapping from level to bar height, the rise and fall
 * its timer gives the shown level, and its painting. The timed tests put the meter in a desktop
 * window, store a value in the atomic it reads and pump the message loop until the shown level has
 * followed. The atomic is declared before the meter because the meter is built on it and must not
 * outlive it. Painting goes into an off-screen image whose pixels are then compared with the
 * expected colours.
 */
#include "support/GuiRig.h"
#include "ui/standins/Meter.h"

using namespace lumvar;
using namespace lumvar::test;

TEST (Meter, FillCoversMinusSixtyToPlusSixDecibels)
{
    struct Case
    {
        float level, fraction;
    };
    // The expected fraction is (dB + 60) / 66. A level of 0.01 is -40 dB, hence 20 / 66. 2.0 is
    // about 6.02 dB, just above the top, and must stop at 1; 0.5e-7 and 0 lie below the bottom and
    // must give 0, not a negative or infinite number.
    for (const auto& c : { Case { 1.0f, 60.0f / 66.0f }, Case { 0.001f, 0.0f }, Case { 0.01f, 20.0f / 66.0f },
                           Case { 2.0f, 1.0f }, Case { 0.5e-7f, 0.0f }, Case { 0.0f, 0.0f } })
        EXPECT_NEAR (ui::Meter::fillFraction (c.level), c.fraction, 1.0e-4f) << c.level;
}

TEST (Meter, HoldsPeaksAndFallsWhileShownOnly)
{
    LUMVARA_REQUIRE_DISPLAY();
    std::atomic<float> level { 0.5f };
    ui::Meter meter (level);
    DesktopHost host (meter, 12, 100);
    ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() == 0.5f; }, 500));
    level = 0.0f;
    // 0.5 x 0.82 x 0.82 is about 0.336, the level after two ticks.
    ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() < 0.5f * 0.82f * 0.82f; }, 500));
    EXPECT_GT (meter.getShownLevel(), 0.0f);

    meter.setVisible (false);
    // Lets anything still queued from before the hiding run out, so that the reference value is
    // read at rest.
    pumpMessages (60);
    const float held = meter.getShownLevel();
    pumpMessages (200);
    EXPECT_EQ (meter.getShownLevel(), held) << "its timer stops while hidden";
}

// Each tick the shown level becomes max(level, shown x 0.82): a peak is taken at once and falls geometrically.
TEST (Meter, FallsByTheSameFactorOnEveryTick)
{
    LUMVARA_REQUIRE_DISPLAY();
    std::atomic<float> level { 1.0f };
    ui::Meter meter (level);
    DesktopHost host (meter, 12, 100);
    ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() == 1.0f; }, 500));
    level = 0.0f;
    std::vector<float> seen { 1.0f };
    // The steps are short so that no tick is missed: two ticks between readings would show as a
    // ratio of about 0.67. Six values, the initial 1.0 included, give five ratios, and the 400
    // rounds keep a stuck meter from looping for ever.
    for (int i = 0; i < 400 && seen.size() < 6; ++i)
    {
        pumpMessages (2);
        if (meter.getShownLevel() != seen.back())
            seen.push_back (meter.getShownLevel());
    }
    ASSERT_EQ (seen.size(), 6u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NEAR (seen[i] / seen[i - 1], 0.82f, 1.0e-5f) << "tick " << i;

    level = 0.3f;
    ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() == 0.3f; }, 200)) << "a new peak is shown at once";
}

// The bar from -60 dB at the bottom to +6 dB at the top: pale below 0 dB, red from 0 dB up, over a dark ground
// with a faint mark at 0 dB.
TEST (Meter, BarColoursAndTheZeroMark)
{
    LUMVARA_REQUIRE_DISPLAY();
    const juce::Colour ground (0xff1a1a1c), pale (0xfff2f2f4), red (0xffff6b6b);
    const auto markOver = [] (juce::Colour c) { return c.overlaidWith (juce::Colour (0xff7e8290).withAlpha (0.4f)); };
    const auto mark = markOver (ground);
    // The 98 inner rows span 66 dB, so 0 dB lies 98 x 6 / 66 = 8.9 rows down, which rounds to 9.
    EXPECT_EQ (ui::Meter::zeroMarkY (98), 9);

    struct Probe
    {
        int y;
        juce::Colour colour;
    };
    struct Case
    {
        float level;
        std::vector<Probe> probes;
    };
    // A 12 x 100 meter: inner rows 1 to 98, the 0 dB mark on row 9, -6 dB (0.5) from row 19 down.
    const std::vector<Case> cases {
        { 1.0f, { { 5, ground }, { 9, mark }, { 11, red }, { 98, red } } },
        { 2.0f, { { 1, red }, { 9, markOver (red) }, { 50, red } } },
        { 0.5f, { { 15, ground }, { 9, mark }, { 21, pale }, { 98, pale } } },
        { 0.0f, { { 9, mark }, { 50, ground }, { 98, ground } } },
    };
    for (const auto& c : cases)
    {
        std::atomic<float> level { c.level };
        ui::Meter meter (level);
        DesktopHost host (meter, 12, 100);
        ASSERT_TRUE (pumpUntil ([&] { return meter.getShownLevel() == c.level; }, 500)) << c.level;
        juce::Image image (juce::Image::RGB, 12, 100, true);
        {
            juce::Graphics g (image);
            // The black ground lets the last two checks see whether paint left the outermost
            // columns alone.
            g.fillAll (juce::Colours::black);
            meter.paint (g);
        }
        for (const auto& probe : c.probes)
        {
            const auto seen = image.getPixelAt (5, probe.y);
            // The three channel differences are added up, and a total of 3 leaves room for
            // rounding when the translucent mark is blended.
            EXPECT_LE (std::abs (seen.getRed() - probe.colour.getRed()) + std::abs (seen.getGreen() - probe.colour.getGreen())
                           + std::abs (seen.getBlue() - probe.colour.getBlue()), 3)
                << c.level << " at row " << probe.y << ": " << seen.toDisplayString (false) << " for "
                << probe.colour.toDisplayString (false);
        }
        EXPECT_EQ (image.getPixelAt (0, 50).getARGB(), 0xff000000u) << "a one-pixel border is left";
        EXPECT_EQ (image.getPixelAt (11, 50).getARGB(), 0xff000000u);
    }
}
