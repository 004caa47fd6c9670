/*
 * Checks how icon buttons, word buttons and the wordmark look by painting them into images and
 * reading pixels back. The button tests hand the hover and press flags straight to the paint call,
 * so no pointer is involved. The wordmark tests drive everything through the component's size,
 * which decides the font height, and use a layout counter to see when text is laid out again.
 * Expected positions are computed from proportions repeated here, so a change to a drawn shape
 * needs matching numbers in these tests.
 */
#include "ui/look/LookProbe.h"
#include "ui/preset/Buttons.h"

using namespace lumvar;
using namespace lumvar::test;

namespace
{
template <typename ButtonType>
juce::Image paintButton (ButtonType& b, int w, int h, bool highlighted, bool down)
{
    b.setSize (w, h);
    return drawn (w, h, [&] (juce::Graphics& g) { b.paintButton (g, highlighted, down); });
}

// Counts pixels with any alpha at all, so faint antialiased edges count as ink too.
int inkedPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (IconButton, HalfOpacityUntilHoveredOrPressed)
{
    struct Case
    {
        const char* what;
        bool highlighted, down;
        juce::uint8 alpha;
    };
    const Case cases[] = { { "idle", false, false, 0x80 }, { "hovered", true, false, 0xff }, { "pressed", false, true, 0xff } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ui::IconButton cross ("Close", false);
        ui::WordButton word ("Init");
        // The cross meets in the button's centre; the word's ink lies somewhere along the middle row.
        const auto crossImage = paintButton (cross, 40, 40, c.highlighted, c.down);
        // The colour literal has no alpha byte, so its alpha is zero until withAlpha supplies the
        // one expected for this state.
        EXPECT_TRUE (colourNear (crossImage.getPixelAt (20, 20), juce::Colour (0xdadadc).withAlpha (c.alpha)));
        EXPECT_EQ (crossImage.getPixelAt (2, 20).getAlpha(), 0) << "no background is drawn";

        const auto wordImage = paintButton (word, 80, 24, c.highlighted, c.down);
        // Glyph edges are antialiased and come out fainter than the text colour. The highest alpha
        // in the image is therefore the one to compare with the button's opacity.
        juce::uint8 strongest = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                strongest = juce::jmax (strongest, wordImage.getPixelAt (x, y).getAlpha());
        EXPECT_NEAR (strongest, c.alpha, 2);
        // 18 blank columns on each side of an 80 px button leave the ink columns 18 to 61, which
        // are symmetric about the centre.
        EXPECT_TRUE (isBlank (wordImage, { 0, 0, 18, 24 })) << "the word is centred";
        EXPECT_TRUE (isBlank (wordImage, { 62, 0, 18, 24 }));
    }
}

TEST (IconButton, WasteBinHasSlotHolesAtEverySize)
{
    // 40 px: s = 16.8, b = 18.8; the slots' centres sit at 0.38 b and 0.62 b of the bin, between the body's
    // top and bottom edges, and the body between the slots is filled.
    ui::IconButton bin ("Clear", true);
    const auto image = paintButton (bin, 40, 40, true, false);
    // Worked through: m is 1.008, b is 18.816, x is 10.592 and y is 8.24. The slots are then
    // sampled in columns 17 and 22.
    const float s = 16.8f, m = 0.06f * s, b = s + 2 * m, x = 20 - s / 2 - m, y = 20 - s / 2 - 0.2f * s;
    const float t = std::max (0.24f * s, 2.6f), l = std::max (0.8f * t, 2.0f);
    // With t = 4.032 and l = 3.2256, yt is about 16.71 and yb is 31.76. Their middle, about 24.23,
    // puts the samples in row 24, well inside the body.
    const float yt = y + 2 * l + std::max (0.5f * t, 1.5f), yb = y + 1.4f * s, ym = (yt + yb) / 2;
    EXPECT_EQ (image.getPixelAt ((int) (x + 0.38f * b), (int) ym).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt ((int) (x + 0.62f * b), (int) ym).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt ((int) (x + 0.5f * b), (int) ym).getAlpha(), 0xff);
    EXPECT_EQ (image.getPixelAt ((int) (x + 0.5f * b), (int) (y + l * 0.5f)).getAlpha(), 0xff) << "the handle";

    // In a tiny button the minimum stroke and slot widths keep both icons visible.
    for (bool wasteBin : { false, true })
    {
        ui::IconButton tiny ("tiny", wasteBin);
        // The 2.6 minimum for t takes over once s falls below about 10.8, because 0.24 s is then
        // smaller.
        EXPECT_GT (inkedPixels (paintButton (tiny, 8, 8, true, false)), 12) << (wasteBin ? "bin" : "cross");
    }
}

TEST (Wordmark, ScalesDownToFitAndStaysCentredOnOneBaseline)
{
    ui::Wordmark mark;
    const float natural = ui::Wordmark::nameFont().getStringWidthFloat ("LUMVARA") + 2.0f;

    struct Case
    {
        const char* what;
        int w, h;
        // Expected scale, relative to the natural font height of 26.
        float k;
    };
    // The narrow width is cut to whole pixels, so its scale is computed from the cut value and not
    // taken as exactly 0.5. In the short case 13 of 26 px gives 0.5.
    const Case cases[] = {
        { "roomy: natural size", 400, 60, 1.0f },
        { "narrow: shrinks to the width", (int) (natural * 0.5f), 40, (float) (int) (natural * 0.5f) / natural },
        { "short: shrinks to the height", 400, 13, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mark.setSize (c.w, c.h);
        EXPECT_NEAR (mark.name.getFont().getHeight(), 26.0f * c.k, 0.01f);
        EXPECT_EQ (mark.number.getFont().getHeight(), mark.name.getFont().getHeight());
        EXPECT_EQ (mark.name.offset, mark.number.offset) << "one baseline";
        const auto nb = mark.name.getBounds();
        EXPECT_NEAR (nb.getX(), c.w - nb.getRight(), 2) << "centred horizontally";
        EXPECT_EQ (nb.getHeight(), c.h);

        // The ink is centred vertically: as much blank above it as below.
        const auto image = render (mark);
        // First and last rows with ink; -1 means that no row had any.
        int top = -1, bottom = -1;
        for (int y = 0; y < c.h; ++y)
            if (! isBlank (image, { 0, y, c.w, 1 }))
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        ASSERT_GE (top, 0) << "the name is drawn";
        EXPECT_NEAR (top, c.h - 1 - bottom, 1.5);
    }
}

TEST (Wordmark, EmptyAreaShowsNothingAndGrowsBackAndCachesItsLayout)
{
    ui::Wordmark mark;
    mark.setSize (300, 40);
    render (mark);
    // Read after the first paint, so the counter already includes whatever that paint had to
    // build.
    const int built = mark.name.layoutsBuilt;
    render (mark);
    EXPECT_EQ (mark.name.layoutsBuilt, built) << "painting again reuses the layout";

    for (auto size : { juce::Point<int> (0, 40), juce::Point<int> (300, 0) })
    {
        mark.setSize (size.x, size.y);
        EXPECT_TRUE (mark.name.getBounds().isEmpty());
        EXPECT_TRUE (mark.number.getBounds().isEmpty());
        mark.setSize (300, 40);
        EXPECT_FALSE (mark.name.getBounds().isEmpty());
    }

    mark.setSize (60, 40);
    render (mark);
    // One more than the first count also shows that emptying the area and growing back to 300 by
    // 40 built nothing, since those steps lie between the two readings.
    EXPECT_EQ (mark.name.layoutsBuilt, built + 1) << "a new font height lays the text out anew";

    // Clicks fall through to what lies behind.
    juce::Component behind;
    behind.setSize (300, 40);
    behind.setVisible (true);
    behind.addAndMakeVisible (mark);
    mark.setBounds (0, 0, 300, 40);
    // The point is in the middle of the mark, so getting the parent back means the mark does not
    // take the hit.
    EXPECT_EQ (behind.getComponentAt (150, 20), &behind);
}
