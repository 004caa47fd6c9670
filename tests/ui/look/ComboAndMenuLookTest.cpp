/*
 * Checks how the look-and-feel draws, sizes and places combo boxes and popup menu parts. The combo
 * tests build a ComboFixture, whose box takes its look from a parent panel, set style properties
 * or colours on the box, and then read its label, its popup options or a rendered image. The menu
 * tests call the look-and-feel's own methods, drawing into a bare image where pixels matter.
 * Images start transparent, so alpha 0 means that nothing was drawn there.
 */
#include "LookProbe.h"

#include "ui/look/Accent.h"
#include "ui/look/LookAndFeel.h"

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** A combo box drawn by the look-and-feel, with the given item texts, the first one selected. */
struct ComboFixture
{
    explicit ComboFixture (juce::StringArray items, int width = 120, int height = 24)
    {
        // The box is given no look-and-feel itself: it finds this one through its parent, just as
        // it finds an accent set on the panel.
        panel.setLookAndFeel (&lf);
        panel.addAndMakeVisible (box);
        panel.setSize (width, height);
        box.setSize (width, height);
        // Ids start at 1 because a JUCE combo box keeps 0 for "nothing selected".
        for (int i = 0; i < items.size(); ++i)
            box.addItem (items[i], i + 1);
        if (! items.isEmpty())
            box.setSelectedId (1, juce::dontSendNotification);
    }
    ~ComboFixture() { panel.setLookAndFeel (nullptr); }

    // Relies on the text label being the first child of the box.
    juce::Label& label() { return *dynamic_cast<juce::Label*> (box.getChildComponent (0)); }
    juce::Image image()
    {
        // Setting a property does not lay the box out, so the label is placed again here;
        // otherwise the picture would mix the new style with the old text position.
        box.resized();
        return render (box);
    }

    // Declared first and so destroyed last, after the panel and the box that draw with it.
    ui::LookAndFeel lf;
    juce::Component panel;
    juce::ComboBox box;
};

/** The most opaque pixel of an area (the heart of a glyph stem), for reading a text colour. */
juce::Colour mostOpaque (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts fully transparent, so an area without any drawing returns alpha 0; among equally
    // opaque pixels the first one found stays.
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}
} // namespace

TEST (ComboLook, PopupHasOneColumnPerSeventeenItemsFromNineteenOn)
{
    // From 19 items on, the count is items / 17 rounded up: 34 gives 2, 35 gives 3 and 52 gives 4.
    // One column stretches to 18 items, where the division alone would already give 2.
    const std::pair<int, int> cases[] = { { 1, 1 }, { 18, 1 }, { 19, 2 }, { 34, 2 }, { 35, 3 }, { 52, 4 } };
    for (auto [items, columns] : cases)
    {
        SCOPED_TRACE (items);
        juce::StringArray names;
        for (int i = 0; i < items; ++i)
            names.add ("Item " + juce::String (i));
        ComboFixture f (names);
        const auto options = f.lf.getOptionsForComboBoxPopupMenu (f.box, f.label());
        EXPECT_EQ (options.getMinimumNumColumns(), columns);
        EXPECT_EQ (options.getMaximumNumColumns(), columns);
        EXPECT_EQ (options.getStandardItemHeight(), 24);
        EXPECT_EQ (options.getTargetComponent(), &f.box);
    }
}

TEST (ComboLook, FaceOnlyWhenTheBoxHasItsOwnBackgroundOrIsMaster)
{
    {
        ComboFixture f ({});
        // Leaves out the first 20 columns, where the chevron of an empty box may sit, as it
        // follows the end of the text.
        EXPECT_TRUE (isBlank (f.image(), { 20, 0, 100, 24 })) << "no frame, no face";
        f.box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff304050));
        EXPECT_TRUE (colourNear (f.image().getPixelAt (60, 3), 0xff304050));
    }
    {
        ComboFixture f ({});
        f.box.getProperties().set ("master", true);
        const auto image = f.image();
        EXPECT_TRUE (colourNear (image.getPixelAt (60, 3), 0xff1f1f22));
        EXPECT_TRUE (colourNear (image.getPixelAt (0, 12), 0xff45454b));
        EXPECT_TRUE (colourNear (image.getPixelAt (120 - 15, 12), 0xff7e8290, 6)) << "filled arrow at w - 14";
    }
}

// The chevron follows the end of the text, except in right-justified and compact boxes, where it keeps its place.
TEST (ComboLook, ChevronPlacement)
{
    // The last 12 columns of the 120 wide box. The label ends at x 106, or at 103 when compact, so
    // this strip can show the chevron but no text.
    const auto chevronColumns = juce::Rectangle<int> (108, 0, 12, 24);
    const auto draw = [] (const char* text, const char* justify, bool compact) {
        ComboFixture f ({ text });
        f.box.getProperties().set ("justify", justify);
        f.box.getProperties().set ("compact", compact);
        return f.image().getClippedImage ({ 108, 0, 12, 24 });
    };

    const auto rightShort = draw ("A", "right", false);
    EXPECT_FALSE (isBlank (rightShort, rightShort.getBounds()));
    // Equal strips for a short and a long text prove that the chevron did not move with the text.
    EXPECT_TRUE (sameImage (rightShort, draw ("A rather longer text", "right", false)));

    const auto compactShort = draw ("A", "", true);
    EXPECT_FALSE (isBlank (compactShort, compactShort.getBounds()));
    EXPECT_TRUE (sameImage (compactShort, draw ("Longer", "", true)));
    // In a box 120 wide that is x 111 against x 110, so a shift of one pixel is enough to tell
    // them apart.
    EXPECT_FALSE (sameImage (rightShort, compactShort)) << "w - 9 against w - 10";

    ComboFixture left ({ "A" });
    EXPECT_TRUE (isBlank (left.image(), chevronColumns)) << "next to a short left-justified text";
    EXPECT_FALSE (isBlank (left.image(), { 10, 0, 20, 24 }));
}

TEST (ComboLook, TextColourFollowsAccentNeutralAndEnablement)
{
    {
        ComboFixture f ({ "HHHH" });
        ui::setAccent (f.panel, juce::Colour (0xffe85d5d));
        const auto c = mostOpaque (f.image(), { 0, 0, 100, 24 });
        EXPECT_GT (c.getAlpha(), 200);
        // On a transparent image, alpha holds the coverage of the glyph, so it is checked
        // separately and then forced to 255 to compare red, green and blue alone.
        EXPECT_TRUE (colourNear (c.withAlpha ((juce::uint8) 255), 0xffe85d5d, 12));
    }
    {
        ComboFixture f ({ "HHHH" });
        f.box.getProperties().set ("neutral", true);
        f.box.setEnabled (false);
        const auto c = mostOpaque (f.image(), { 0, 0, 100, 24 });
        EXPECT_GT (c.getAlpha(), 0);
        // 0x5a is 90 of 255: a disabled box keeps its text colour but draws it at roughly a third
        // of full opacity at most.
        EXPECT_LE (c.getAlpha(), 0x5a);
        EXPECT_TRUE (colourNear (c.withAlpha ((juce::uint8) 255), 0xffe0e2ea, 12));
    }
    {
        ComboFixture f ({ "HHHH" });
        f.box.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
        EXPECT_TRUE (isBlank (f.image(), { 0, 0, 106, 24 })) << "a transparent text colour hides the text";
        // No "compact" property is set here; the transparent text colour alone makes the box count
        // as compact.
        EXPECT_TRUE (ui::isCompact (f.box));
    }
}

struct PlacementCase
{
    const char* what;
    // A null key leaves the box without any style property, which is the standard case.
    const char* key;
    juce::var value;
    juce::Rectangle<int> bounds;
    juce::BorderSize<int> border;
    juce::Justification justification;
};

TEST (ComboLook, TextPlacementByStyle)
{
    // The box is 120 x 24. The standard label leaves 14 columns free on the right; a compact one
    // runs from x 1 to 103 and a master one from 1 to 99, both inset by a pixel at top and bottom.
    // Borders read top, left, bottom, right. Values of "justify" are matched with their case, so
    // "Centred" falls back to left.
    const PlacementCase cases[] = {
        { "standard", nullptr, {}, { 0, 0, 106, 24 }, { 1, 2, 1, 0 }, juce::Justification::centredLeft },
        { "centred", "justify", "centred", { 0, 0, 106, 24 }, { 1, 2, 1, 0 }, juce::Justification::centred },
        { "right", "justify", "right", { 0, 0, 106, 24 }, { 1, 2, 1, 0 }, juce::Justification::centredRight },
        { "Centred in another case is left", "justify", "Centred", { 0, 0, 106, 24 }, { 1, 2, 1, 0 }, juce::Justification::centredLeft },
        { "compact", "compact", true, { 1, 1, 102, 22 }, { 1, 4, 1, 0 }, juce::Justification::centred },
        { "master", "master", true, { 1, 1, 98, 22 }, { 1, 2, 1, 0 }, juce::Justification::centredLeft },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ComboFixture f ({ "One" });
        if (c.key != nullptr)
            f.box.getProperties().set (c.key, c.value);
        f.box.resized();
        EXPECT_EQ (f.label().getBounds(), c.bounds);
        EXPECT_EQ (f.label().getBorderSize(), c.border);
        EXPECT_EQ (f.label().getJustificationType(), c.justification);
        EXPECT_FLOAT_EQ (f.label().getFont().getHeight(), 13.0f);
    }
}

TEST (StyleProperties, StandardLookWithoutProperties)
{
    juce::Component plain;
    EXPECT_EQ (ui::justificationOf (plain), juce::Justification::centredLeft);
    EXPECT_FALSE (ui::isCompact (plain));
    EXPECT_FALSE (ui::isMasterStyle (plain));
    // With neither a property nor a parent to supply an accent, the default blue comes back.
    EXPECT_EQ (ui::accentOf (&plain), juce::Colour (0xff5aa9ff));

    const auto font = ui::uiFont (13.5f, true);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.5f);
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (ui::uiFont (12.0f, false).isBold());
}

TEST (MenuLook, IdealItemSizes)
{
    ui::LookAndFeel lf;
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Anything", true, 30, w, h);
    // A separator has a fixed size: neither its text nor the standard height of 30 passed in has
    // any effect.
    EXPECT_EQ (std::make_pair (w, h), std::make_pair (50, 9));

    for (auto [standard, expected] : { std::pair { 20, 24 }, { 24, 24 }, { 30, 30 } })
    {
        lf.getIdealPopupMenuItemSize ("Delay", false, standard, w, h);
        // The standard height counts from 24 upwards: 20 is raised to 24, while 30 stays 30.
        EXPECT_EQ (h, expected) << standard;
    }
    // Uses the width left by the last pass of the loop: the text width rounded up to whole pixels,
    // plus 48 for the space around it.
    EXPECT_EQ (w, (int) std::ceil (ui::uiFont (13.5f, false).getStringWidthFloat ("Delay")) + 48);
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 6);
}

struct MenuItemCase
{
    const char* what;
    bool highlighted, active, ticked;
    juce::Colour background;
};

TEST (MenuLook, ItemBackgroundsMarkHighlightAndTick)
{
    // A highlight shows only on an active item, whereas a tick keeps its darker fill on an
    // inactive one. A default Colour is transparent and stands for no fill at all.
    const MenuItemCase cases[] = {
        { "highlighted", true, true, false, juce::Colour (0xff5a5a5f) },
        { "ticked", false, true, true, juce::Colour (0xff4a4a4e) },
        { "ticked, highlighted but inactive", true, false, true, juce::Colour (0xff4a4a4e) },
        { "highlighted but inactive", true, false, false, juce::Colour() },
        { "plain", false, true, false, juce::Colour() },
    };
    ui::LookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = drawn (200, 24, [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, c.active, c.highlighted, c.ticked, false, "Item", {}, nullptr, nullptr);
        });
        // Column 9 lies between the blank left margin, 7 wide, and the text, which starts no
        // earlier than 17, so the fill is read without any glyph over it.
        EXPECT_TRUE (colourNear (image.getPixelAt (9, 12), c.background));
        EXPECT_TRUE (isBlank (image, { 0, 0, 7, 24 }));
        EXPECT_FALSE (isBlank (image, { 17, 0, 40, 24 })) << "the text";
    }
}

TEST (MenuLook, SeparatorSubMenuArrowShortcutAndHeader)
{
    ui::LookAndFeel lf;
    const auto item = [&] (bool separator, bool subMenu, const juce::String& shortcut) {
        return drawn (200, 24, [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, separator, true, false, false, subMenu, "Item", shortcut, nullptr, nullptr);
        });
    };

    const auto separator = item (true, false, {});
    EXPECT_TRUE (colourNear (separator.getPixelAt (100, 12), 0xff55555a));
    EXPECT_TRUE (isBlank (separator, { 0, 0, 11, 24 }));
    // Nothing above row 12: the line begins at the middle of the 24 pixel item.
    EXPECT_TRUE (isBlank (separator, { 0, 0, 200, 12 }));

    const juce::Rectangle<int> rightEnd (150, 0, 33, 24);
    // The baseline for the two checks below: "Item" does not reach this far, so whatever appears
    // here later is the arrow or the shortcut.
    EXPECT_TRUE (isBlank (item (false, false, {}), rightEnd));
    EXPECT_FALSE (isBlank (item (false, true, {}), rightEnd)) << "sub-menu arrow";
    const auto shortcut = item (false, false, "Ctrl+Z");
    EXPECT_TRUE (colourNear (mostOpaque (shortcut, rightEnd).withAlpha ((juce::uint8) 255), 0xff8e8e94, 12));

    const auto header = drawn (200, 24, [&] (juce::Graphics& g) { lf.drawPopupMenuSectionHeader (g, { 0, 0, 200, 24 }, "Section"); });
    EXPECT_TRUE (isBlank (header, { 0, 0, 17, 24 }));
    EXPECT_TRUE (colourNear (mostOpaque (header, { 17, 0, 183, 24 }).withAlpha ((juce::uint8) 255), 0xff8e8e94, 12));
}

TEST (MenuLook, RoundedBackgroundAndCornerResizer)
{
    ui::LookAndFeel lf;
    const auto menu = drawn (200, 100, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 200, 100); });
    EXPECT_TRUE (colourNear (menu.getPixelAt (100, 50), 0xff3a3a3d));
    EXPECT_TRUE (colourNear (menu.getPixelAt (0, 50), 0xff55555a));
    EXPECT_EQ (menu.getPixelAt (0, 0).getAlpha(), 0);
    // JUCE makes a menu window opaque when this colour is, and the rounded corners need a window
    // that can be seen through; 254 is just short of opaque.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId).getAlpha(), 254) << "menu windows stay non-opaque";

    for (auto [over, expected] : { std::pair { false, 0xff77777du }, { true, 0xffdadadcu } })
    {
        const auto grip = drawn (20, 20, [&] (juce::Graphics& g) { lf.drawCornerResizer (g, 20, 20, over, false); });
        EXPECT_TRUE (colourNear (grip.getPixelAt (15, 15).withAlpha ((juce::uint8) 255), expected, 4));
        EXPECT_GT (grip.getPixelAt (15, 15).getAlpha(), 150);
        EXPECT_FALSE (isBlank (grip, { 15, 10, 2, 2 }));
        EXPECT_TRUE (isBlank (grip, { 0, 0, 10, 10 }));
    }
}
