/*
 * Checks which of the sixteen spectrum bars the corrupt and lo-fi pictures remove, first as plain
 * values and then as drawn pixels. The value tests call the static mask functions directly, where
 * a true flag means the bar stands. The last test builds whole pictures on an IconRig, changes a
 * setting or the frame counter, ticks, and reads the result from the painted image or the kept
 * mask. Bars glide to a new state, so a picture has to settle before its ink is measured.
 */
#include "ui/icons/SpectralBinIcons.h"
#include "ui/icons/SpectralKit.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumvar;
using namespace lumvar::test;
namespace sp = lumvar::ui::spectral;

namespace
{
// Returns the bars whose flag is false. Being a set, it shows which bars are removed but not in
// which order.
std::set<int> sunk (const ui::BarMask& keep)
{
    std::set<int> bars;
    for (int i = 0; i < sp::numBars; ++i)
        if (! keep[(size_t) i])
            bars.insert (i);
    return bars;
}

/** Inked pixels in the upper part of bar i's column, where only a standing bar reaches. */
int standingInk (const juce::Image& image, int bar)
{
    const float w = (float) image.getWidth(), h = (float) image.getHeight();
    // Rounding the left edge up keeps a partly covered pixel column out of the count. At a width
    // of 300 the strip is about 7 px wide, and the max keeps one column on very narrow images.
    const int left = (int) std::ceil ((sp::barCentre (bar) - 0.012f) * w), right = (int) ((sp::barCentre (bar) + 0.012f) * w);
    // The rectangle takes a height, not a bottom edge: for 200 px it covers rows 40 to 139, above
    // where a sunk bar's stub stands.
    return inkCount (image, { left, (int) (0.2f * h), std::max (1, right - left), (int) (0.5f * h) }, 0.3f);
}
} // namespace

TEST (SpectralKit, BarLevelsOrderAndMarkers)
{
    std::array<float, sp::numBars> levels {};
    for (int i = 0; i < sp::numBars; ++i)
        levels[(size_t) i] = sp::spectrumBarLevel (i);
    const auto loudest = sp::binOrder (levels, false);
    EXPECT_EQ (loudest[0], 4) << "the largest bar stands on the first bump, near 0.3 of the width";
    EXPECT_EQ (sp::binOrder (levels, true)[0], 15) << "the quietest at the top end of the falling slope";

    // Ties keep their index order in both directions.
    std::array<float, sp::numBars> key {};
    // Bars 5 and 9 tie at 0, bar 3 leads with 2 and the rest tie at 1. Descending is therefore not
    // ascending reversed, which would put 9 before 5.
    key.fill (1.0f);
    key[5] = key[9] = 0.0f;
    key[3] = 2.0f;
    const auto up = sp::binOrder (key, true), down = sp::binOrder (key, false);
    EXPECT_EQ (up[0], 5);
    EXPECT_EQ (up[1], 9);
    EXPECT_EQ (up[2], 0);
    EXPECT_EQ (up[15], 3);
    EXPECT_EQ (down[0], 3);
    EXPECT_EQ (down[1], 0);
    EXPECT_EQ (down[14], 5);
    EXPECT_EQ (down[15], 9);

    // A marker shows only strictly inside the axis: nothing at its ends 0.05 and 0.95, but a line
    // at 0.06.
    for (const auto& [x, drawn] : std::vector<std::pair<float, bool>> { { 0.05f, false }, { 0.95f, false }, { 0.0f, false },
                                                                         { 0.5f, true }, { 0.06f, true } })
    {
        juce::Image image (juce::Image::ARGB, 88, 56, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        sp::drawMarkerLine (g, image.getBounds().toFloat(), x, juce::Colours::white);
        EXPECT_EQ (inkCount (image, image.getBounds(), 0.01f) > 0, drawn) << x;
    }
}

TEST (SpectralBinIcons, KeepMasksRemoveTheRightBars)
{
    // 0.3 x 16 = 4.8 rounds to five removed bars.
    EXPECT_EQ (sunk (ui::CorruptIcon::keepMask (0.3f, 0)), (std::set<int> { 4, 8, 2, 1, 0 })) << "loudest first";
    EXPECT_EQ (sunk (ui::CorruptIcon::keepMask (0.3f, 1)), (std::set<int> { 15, 14, 10, 13, 11 })) << "quietest first";
    EXPECT_EQ (sunk (ui::CorruptIcon::keepMask (1.0f, 0)).size(), 16u);
    EXPECT_TRUE (sunk (ui::CorruptIcon::keepMask (0.0f, 1)).empty());

    juce::uint32 state = ui::LofiIcon::seed;
    // 0.6 x 16 = 9.6 removes ten bars. With randomness 0 the level alone decides, so the six
    // loudest stay.
    const auto byLevel = ui::LofiIcon::keepMask (0.6f, 0.0f, state);
    std::set<int> stay;
    for (int i = 0; i < sp::numBars; ++i)
        if (byLevel[(size_t) i])
            stay.insert (i);
    EXPECT_EQ (stay, (std::set<int> { 0, 1, 2, 4, 8, 9 }));
    EXPECT_NE (state, ui::LofiIcon::seed) << "sixteen draws, used or not";
    state = ui::LofiIcon::seed;
    EXPECT_EQ (sunk (ui::LofiIcon::keepMask (0.97f, 0.5f, state)).size(), 16u) << "15.52 rounds to all sixteen";
}

// What is drawn follows the masks: corrupt's sunk bars are stubs, and lo-fi redraws its chance only while the
// effect's frame counter moves, settling once it has stood still.
TEST (SpectralBinIcons, RenderedBarsFollowTheMasksAndLofiRedrawsOnlyWhileRunning)
{
    {
        IconRig rig;
        rig.set (pid::corrupt, "amount", 0.3f);
        rig.set (pid::corrupt, "mode", 0.0f);
        auto icon = rig.make (pid::corrupt);
        ASSERT_NE (icon, nullptr);
        IconRig::settle (*icon);
        const auto image = IconRig::paint (*icon, 300, 200);
        IconRig::saveArtifact (image, "corrupt-loudest");
        for (int bar : { 4, 8, 2, 1, 0 })
            EXPECT_EQ (standingInk (image, bar), 0) << bar;
        // These bars are outside the removed five and tall enough to reach the measured strip.
        for (int bar : { 3, 5, 6 })
            EXPECT_GT (standingInk (image, bar), 0) << bar;

        // Quietest first: the top bars sink instead, with a glide of a few frames.
        rig.set (pid::corrupt, "mode", 1.0f);
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
        IconRig::settle (*icon);
        const auto quiet = IconRig::paint (*icon, 300, 200);
        EXPECT_GT (standingInk (quiet, 4), 0);
    }
    {
        IconRig rig;
        rig.set (pid::lofi, "randomness", 1.0f);
        auto icon = rig.make (pid::lofi);
        ASSERT_NE (icon, nullptr);
        auto* lofi = dynamic_cast<ui::LofiIcon*> (icon.get());
        ASSERT_NE (lofi, nullptr);
        EXPECT_TRUE (IconRig::settle (*icon)) << "idle until the counter moves";

        // A set holds equal masks once, so its size is the number of different choices seen.
        std::set<std::vector<bool>> seen;
        for (int f = 0; f < 120; ++f)
        {
            rig.setIndicator (0, (float) f);
            icon->tick (1.0f / 60.0f);
            seen.insert (std::vector<bool> (lofi->kept().begin(), lofi->kept().end()));
        }
        EXPECT_GT (seen.size(), 3u) << "new chance at the speed's rate while running";
        IconRig::tick (*icon, 16);   // redraws go on through sixteen still ticks
        // Read only after the sixteen still ticks, because a redraw during them may still change
        // the choice.
        const auto last = lofi->kept();
        EXPECT_TRUE (IconRig::settle (*icon, 200)) << "the counter stands still";
        IconRig::tick (*icon, 60);
        EXPECT_EQ (lofi->kept(), last) << "the last choice stays";
        EXPECT_GT (inkCount (IconRig::paint (*icon, 44, 28), { 0, 0, 44, 28 }, 0.1f), 0);
    }
}
