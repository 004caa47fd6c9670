/*
 * Renders the panel background, its grain and the LED into small images and checks their pixels.
 * The grain is compared with a replay of its random sequence, the gradient through row averages,
 * and the LED through single pixels and strips that must or must not stay blank. The seed, colours
 * and sizes expected here mirror the drawing code, so the two have to change together.
 */
#include "LookProbe.h"

#include "ui/look/LookAndFeel.h"

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

// The grain is the one tile the fixed seed gives: the same on every run and on every call, and faint.
TEST (PanelLook, GrainTextureIsReproducibleFromItsSeed)
{
    const auto& grain = ui::grainTexture();
    ASSERT_EQ (grain.getWidth(), 256);
    ASSERT_EQ (grain.getHeight(), 256);
    EXPECT_EQ (&grain, &ui::grainTexture());

    // The replay takes two floats per pixel, row by row with x running fastest. An extra draw or
    // swapped loops would put the values on other pixels.
    juce::Random random (27159);
    int mismatches = 0, maxAlpha = 0, white = 0, black = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const auto r1 = random.nextFloat();
            const auto r2 = random.nextFloat();
            // The sum of two uniform draws, less 1, lies around 0 between -1 and 1; its sign picks
            // light or dark. With 0.9 and 0.8, n is 0.7 and alpha is 0.7 * 12.75 = 8.9, rounded to
            // 9, on a light pixel.
            const auto n = r1 + r2 - 1.0f;
            const auto alpha = juce::roundToInt (std::abs (n) * 0.05f * 255.0f);
            const auto pixel = grain.getPixelAt (x, y);
            maxAlpha = juce::jmax (maxAlpha, (int) pixel.getAlpha());
            if (pixel.getAlpha() != alpha || (alpha > 0 && (pixel.getRed() > 128) != (n > 0.0f)))
                ++mismatches;
            if (pixel.getAlpha() > 0)
                ++(pixel.getRed() > 128 ? white : black);
        }
    EXPECT_EQ (mismatches, 0);
    // The strongest grain is 0.05 * 255 = 12.75, which rounds to 13.
    EXPECT_EQ (maxAlpha, 13);
    EXPECT_NEAR (white, black, 1000) << "as much light grain as dark";
}

TEST (PanelLook, BackgroundRunsFromPanelBaseTowardsTheTint)
{
    const juce::Colour base (0xff1a1b22), tint (0xffe85d5d);
    const auto image = drawn (64, 200, [&] (juce::Graphics& g) { ui::fillPanelBackground (g, { 0.0f, 0.0f, 64.0f, 200.0f }, tint); });

    // The grain moves single pixels by a few levels; whole rows average it away.
    const auto rowAverage = [&] (int y) {
        float r = 0, gr = 0, b = 0;
        for (int x = 0; x < 64; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            EXPECT_EQ (p.getAlpha(), 255);
            r += p.getFloatRed(), gr += p.getFloatGreen(), b += p.getFloatBlue();
        }
        return juce::Colour::fromFloatRGBA (r / 64, gr / 64, b / 64, 1.0f);
    };
    EXPECT_TRUE (colourNear (rowAverage (0), base, 3));
    EXPECT_TRUE (colourNear (rowAverage (199), base.interpolatedWith (tint, 0.3f), 4));
    // Row 60 is 30% of the way down but has just 12% of the change, so the gradient is not linear:
    // red is about 33 here, where a straight run would give about 44.
    EXPECT_TRUE (colourNear (rowAverage (60), base.interpolatedWith (base.interpolatedWith (tint, 0.3f), 0.12f), 3));

    bool grainy = false;
    // A vertical gradient has one colour along a row, so a difference within row 100 comes from
    // the grain.
    for (int x = 1; x < 64; ++x)
        grainy = grainy || image.getPixelAt (x, 100) != image.getPixelAt (0, 100);
    EXPECT_TRUE (grainy);

    const auto clipped = drawn (64, 64, [&] (juce::Graphics& g) { ui::fillPanelBackground (g, { 16.0f, 16.0f, 32.0f, 32.0f }, tint); });
    EXPECT_TRUE (isBlank (clipped, { 0, 0, 64, 16 })) << "the grain stays inside the area";
    EXPECT_TRUE (isBlank (clipped, { 48, 0, 16, 64 }));
}

TEST (PanelLook, LedGlowsOnlyWhenLit)
{
    const auto led = [] (juce::Rectangle<float> area, bool on) {
        return drawn (24, 24, [&] (juce::Graphics& g) { ui::drawLed (g, area, on); });
    };
    const juce::Rectangle<float> area (8.0f, 8.0f, 8.0f, 8.0f);

    EXPECT_TRUE (colourNear (led (area, true).getPixelAt (12, 12), 0xffededed));
    EXPECT_TRUE (colourNear (led (area, false).getPixelAt (12, 12), 0xff1c1c1f));
    EXPECT_TRUE (isBlank (led (area, false), { 0, 0, 24, 7 }));
    // The LED starts at y = 8, so row 6 is the outer of the two glow rows above it.
    EXPECT_FALSE (isBlank (led (area, true), { 0, 6, 24, 1 })) << "glow 2 pixels around";

    // A zero-sized LED still glows over a 4 x 4 square around its point.
    const auto dot = led ({ 12.0f, 12.0f, 0.0f, 0.0f }, true);
    EXPECT_FALSE (isBlank (dot, { 10, 10, 4, 4 }));
    EXPECT_TRUE (isBlank (dot, { 0, 0, 24, 10 }));
    EXPECT_TRUE (isBlank (dot, { 14, 0, 10, 24 }));
}
