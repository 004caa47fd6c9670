#include "support/GuiRig.h"
#include "support/PickerPictures.h"
#include "support/ThreadCpu.h"
#include "ui/look/LookProbe.h"
#include "ui/picker/EffectCategories.h"
#include "ui/picker/EffectGlyphs.h"
#include "ui/picker/EffectPicker.h"
#include "ui/touch/LongPress.h"

#include <set>

using namespace lumvar;
using namespace lumvar::test;
using Picker = ui::EffectPicker;

namespace
{
struct Choice
{
    int slot, type, variant;
    bool operator== (const Choice& o) const { return slot == o.slot && type == o.type && variant == o.variant; }
};

/** A picker on the desktop at a given size, its choices recorded. */
struct PickerFixture
{
    explicit PickerFixture (int w = 960, int h = 668, std::shared_ptr<ui::PickerLoops> store = std::make_shared<ui::PickerLoops>())
        : picker (std::move (store)), host (picker, w, h)
    {
        picker.onChoose = [this] (int slot, pid::EffectType type, int variant) { choices.push_back ({ slot, (int) type, variant }); };
    }

    juce::Point<float> tileCentre (int type, int variant = -1)
    {
        for (const auto& t : picker.getTiles())
            if (t.type == type && t.variant == variant)
                return host.at (picker, t.bounds.getCentre());
        ADD_FAILURE() << "no tile for " << type << "/" << variant;
        return {};
    }

    Picker picker;
    DesktopHost host;
    std::vector<Choice> choices;
};

size_t columnsOf (const Picker& p, int category)
{
    std::set<float> xs;
    for (const auto& t : p.getTiles())
        if (t.category == category)
            xs.insert (t.bounds.getX());
    return xs.size();
}

} // namespace

TEST (EffectPicker, WideLayoutAtTheDesignSize)
{
    LUMVARA_REQUIRE_DISPLAY();
    PickerFixture f;
    f.picker.open (2, pid::none, -1);
    const auto& p = f.picker;
    ASSERT_TRUE (p.isWide());
    EXPECT_EQ (p.panelBounds(), juce::Rectangle<int> (14, 14, 932, 640));
    const auto inPicker = [&] (juce::Component& c) { return f.picker.getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_EQ (inPicker (f.picker.getCloseButton()), juce::Rectangle<int> (914, 20, 22, 22));
    EXPECT_EQ (inPicker (f.picker.getClearButton()), juce::Rectangle<int> (884, 20, 22, 22));
    EXPECT_FALSE (f.picker.getClearButton().isVisible()) << "an empty slot has nothing to clear";

    ASSERT_EQ (p.getTiles().size(), 97u);
    ASSERT_EQ (p.getTabs().size(), 8u);
    // Each band's columns fit the content width, 908 px: the three bands have 11 columns and 4-pixel gaps each,
    // so a tile is (908 - 4 * 9 - 4) / 11 wide. Rows: (590 - 24 - 90) / 9 high.
    for (const auto& t : p.getTiles())
    {
        EXPECT_NEAR (t.bounds.getWidth(), 868.0f / 11.0f, 0.01f);
        EXPECT_NEAR (t.bounds.getHeight(), 52.89f, 0.01f);
        EXPECT_TRUE (t.bounds.contains (t.picture.getCentre()));
        EXPECT_NEAR (t.picture.getWidth(), 1.55f * t.picture.getHeight(), 0.01f);
    }
    EXPECT_EQ (columnsOf (p, 1), 7u) << "Filter";
    EXPECT_EQ (columnsOf (p, 4), 4u) << "Distortion";
    EXPECT_EQ (columnsOf (p, 5), 4u) << "Spectral";

    // The three bands fill the content area exactly: from the first header to the last tile's bottom.
    float top = 1e9f, bottom = 0.0f;
    for (const auto& t : p.getTabs())
        top = std::min (top, t.bounds.getY());
    for (const auto& t : p.getTiles())
        bottom = std::max (bottom, t.bounds.getBottom());
    EXPECT_FLOAT_EQ (top, 14.0f + 34.0f + 8.0f);
    EXPECT_NEAR (bottom, 14.0f + 640.0f - 8.0f, 0.01f);

    // Colours: the category's, or the entry's own.
    for (const auto& t : p.getTiles())
        if (t.type == 34)
            EXPECT_EQ (t.colour, 0xffa3acbeu);
        else if (t.type == 1)
            EXPECT_EQ (t.colour, 0xffd8a24au);

    f.host.screenshot ("picker_wide_960x668");
}

TEST (EffectPicker, NarrowLayoutShowsOneCategoryPerTab)
{
    LUMVARA_REQUIRE_DISPLAY();
    PickerFixture f (899, 668);
    auto& p = f.picker;
    p.open (0, pid::none, -1);
    ASSERT_FALSE (p.isWide());
    EXPECT_EQ (p.panelBounds(), juce::Rectangle<int> (4, 4, 891, 660));
    ASSERT_EQ (p.getTabs().size(), 8u);
    EXPECT_EQ (p.getSelectedCategory(), 0) << "EQ the first time";
    EXPECT_EQ (p.getTiles().size(), 6u);

    p.open (0, (pid::EffectType) 40, -1);
    EXPECT_EQ (p.getSelectedCategory(), 5) << "Spectral";
    ASSERT_EQ (p.getTiles().size(), 12u);
    std::set<float> rows, cols;
    for (const auto& t : p.getTiles())
    {
        rows.insert (t.bounds.getY());
        cols.insert (t.bounds.getX());
        EXPECT_LE (t.bounds.getWidth(), 150.0f);
        EXPECT_LE (t.bounds.getHeight(), 110.0f);
    }
    EXPECT_EQ (rows.size(), 3u);
    EXPECT_EQ (cols.size(), 4u);
    EXPECT_TRUE (p.getClearButton().isVisible());
    EXPECT_EQ (p.getClearButton().getTooltip(), "Clear fx slot 1");
    f.host.screenshot ("picker_narrow_899x668");

    // An empty slot keeps the tab shown last and hides Clear.
    p.open (3, pid::none, -1);
    EXPECT_EQ (p.getSelectedCategory(), 5);
    EXPECT_FALSE (p.getClearButton().isVisible());

    // A press on a tab shows its category.
    const auto& filterTab = p.getTabs()[1];
    f.host.click (f.host.at (p, filterTab.bounds.getCentre()));
    EXPECT_EQ (p.getSelectedCategory(), 1);
    EXPECT_EQ (p.getTiles().size(), 21u);
    EXPECT_TRUE (p.isVisible());
    EXPECT_TRUE (f.choices.empty());
}

TEST (EffectPicker, APressChoosesOnceAndEveryOtherWayOutReportsNothing)
{
    LUMVARA_REQUIRE_DISPLAY();
    PickerFixture f;
    auto& p = f.picker;

    // A mouse press chooses at once; the release after it does nothing more.
    p.open (4, (pid::EffectType) 7, -1);
    const auto ladderBp = f.tileCentre (3, 1);
    f.host.move (ladderBp);
    f.host.press (ladderBp);
    EXPECT_FALSE (p.isVisible()) << "closed before reporting";
    EXPECT_FALSE (p.isOpen());
    f.host.release (ladderBp);
    pumpMessages (20);
    EXPECT_EQ (f.choices, (std::vector<Choice> { { 4, 3, 1 } }));

    // Clear empties the slot.
    p.open (5, (pid::EffectType) 7, -1);
    f.host.click (f.host.centreOf (p.getClearButton()));
    EXPECT_EQ (f.choices.back(), (Choice { 5, 0, -1 }));
    EXPECT_FALSE (p.isVisible());
    f.choices.clear();

    struct Way
    {
        const char* what;
        std::function<void()> act;
        bool closes;
    };
    const Way ways[] = {
        { "Close", [&] { f.host.click (f.host.centreOf (p.getCloseButton())); }, true },
        { "Escape", [&] { f.host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); }, true },
        { "Shift+Escape", [&] { f.host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)); }, false },
        { "Ctrl+Escape", [&] { f.host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)); }, false },
        { "a press outside the panel", [&] { f.host.click ({ 5.0f, 300.0f }); }, true },
        { "a press on the header", [&] { f.host.click ({ 300.0f, 30.0f }); }, false },
        { "a press between tiles", [&] { f.host.click (f.host.at (p, p.getTiles()[0].bounds.getBottomLeft().translated (10.0f, 2.0f))); }, false },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        p.open (6, (pid::EffectType) 7, -1);
        pumpMessages (20);
        way.act();
        pumpMessages (20);
        EXPECT_EQ (p.isVisible(), ! way.closes);
        EXPECT_EQ (p.isOpen(), ! way.closes);
        EXPECT_TRUE (f.choices.empty());
    }
    p.close();

    // Never opened: a choice closes and reports nothing.
    PickerFixture fresh;
    fresh.picker.setVisible (true);
    fresh.host.click (fresh.tileCentre (1));
    EXPECT_TRUE (fresh.choices.empty());
    EXPECT_FALSE (fresh.picker.isVisible());
}

TEST (EffectPicker, ATouchChoosesOnReleaseWhereTheFingerIs)
{
    LUMVARA_REQUIRE_DISPLAY();
    const touch::LongPress::ScopedFingerSource finger (DesktopHost::finger);
    PickerFixture f;
    auto& p = f.picker;
    p.open (1, pid::none, -1);

    f.host.touchDown (f.tileCentre (6));
    EXPECT_TRUE (p.isVisible()) << "nothing is chosen while the finger is down";
    EXPECT_EQ (p.getTiles()[(size_t) p.getHoverTile()].type, 6) << "the held tile shows its hint";
    f.host.touchMove (f.tileCentre (33));
    f.host.touchUp (f.tileCentre (33));
    EXPECT_EQ (f.choices, (std::vector<Choice> { { 1, 33, -1 } }));

    p.open (1, pid::none, -1);
    f.host.touchDown (f.tileCentre (6));
    f.host.touchMove ({ 300.0f, 30.0f });
    f.host.touchUp ({ 300.0f, 30.0f });
    EXPECT_TRUE (p.isVisible()) << "released on the header, nothing is chosen";
    EXPECT_EQ (p.getHoverTile(), -1);
    EXPECT_EQ (f.choices.size(), 1u);
    p.close();
}

TEST (EffectPicker, HoverHintsNamesAndTheCurrentTile)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Case
    {
        int type, variant;
        const char *name, *description;
    };
    const Case cases[] = {
        { 3, 1, "Ladder BP", "a band-pass transistor ladder filter, round and warm, 12 or 24 dB/oct" },
        { 49, 2, "101 HP", "a high-pass OTA filter, four saturating stages, round, self-oscillating at the top" },
        { 2, 0, "Clean LP", "a low-pass state-variable filter, clean and exact, 12 to 48 dB/oct" },
        { 5, -1, "Sallen-Key", "" },
        { 7, 0, "Saturate LP", "a low-pass" },
        { 71, -1, "EchoChamber", "a character echo in 31 styles: tape machines, bucket-brigade units, radios" },
        { 87, -1, "Valve", "a valve preamp with bass and treble, at line or mic gain" },
        { 0, -1, "Empty", "" },
        { 88, -1, "Empty", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Picker::tileName (c.type, c.variant), juce::String (c.name).replace ("Sallen-Key", effectDisplayName (5)));
        EXPECT_EQ (Picker::tileDescription (c.type, c.variant), c.description) << c.type << "/" << c.variant;
    }
    for (int type = 1; type <= 87; ++type)
        if (type != 2 && type != 3 && type != 4 && type != 5 && type != 49)
            EXPECT_TRUE (Picker::tileDescription (type, -1).isNotEmpty()) << type;

    PickerFixture f;
    auto& p = f.picker;
    p.open (0, (pid::EffectType) 3, 1);
    int currentTiles = 0;
    for (const auto& t : p.getTiles())
        if (p.isCurrent (t))
        {
            ++currentTiles;
            EXPECT_EQ (t.type, 3);
            EXPECT_EQ (t.variant, 1) << "the other responses of the slot's filter are not current";
        }
    EXPECT_EQ (currentTiles, 1);

    // Hovering a tile puts its name in its colour and its description into the header; leaving clears it.
    const auto hint = juce::Rectangle<int> (94, 14, 780, 34);
    const auto before = f.host.screenshot().getClippedImage (hint);
    f.host.hover (f.tileCentre (87));
    pumpMessages (30);
    ASSERT_GE (p.getHoverTile(), 0);
    EXPECT_EQ (p.getTiles()[(size_t) p.getHoverTile()].type, 87);
    const auto during = f.host.screenshot().getClippedImage (hint);
    bool inTileColour = false;
    for (int y = 0; y < hint.getHeight() && ! inTileColour; ++y)
        for (int x = 0; x < hint.getWidth() && ! inTileColour; ++x)
            inTileColour = colourNear (during.getPixelAt (x, y), typeColour (87), 40);
    EXPECT_TRUE (inTileColour) << "the name in the tile's colour";
    EXPECT_FALSE (sameImage (before, during));
    f.host.hover ({ 300.0f, 30.0f });
    pumpMessages (30);
    EXPECT_EQ (p.getHoverTile(), -1);
    EXPECT_TRUE (sameImage (before, f.host.screenshot().getClippedImage (hint)));
    p.close();
}

TEST (EffectPicker, AnimatesOnlyThePictureBoxesAt30FramesASecondAndNothingWhenClosed)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto store = std::make_shared<ui::PickerLoops> (everyTileAnimated (60));
    PickerFixture f (960, 668, store);
    auto& p = f.picker;

    p.open (0, (pid::EffectType) 8, -1);
    p.tick();
    EXPECT_EQ (p.repaintingTicks(), 0) << "nothing moves before the loops arrive";
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 60000));
    pumpMessages (100);
    f.host.screenshot ("picker_wide_animated");

    const int before = p.repaintingTicks();
    pumpBlocking (1000);
    const int perSecond = p.repaintingTicks() - before;
    // The frame index moves 30 times a second, so at most that many ticks repaint (fewer on a slow build).
    EXPECT_GE (perSecond, 1);
    EXPECT_LE (perSecond, 31);

    // Each repainted area lies in one tile's picture box, inside the tile, in the panel's coordinates; the disc
    // moves in every tile, so every tile has one.
    const auto& areas = p.lastTickRepaints();
    ASSERT_EQ (areas.size(), 97u);
    const auto origin = p.panelBounds().getPosition();
    for (size_t k = 0; k < areas.size(); ++k)
    {
        const auto& t = p.getTiles()[k];
        const auto box = areas[k] + origin;
        EXPECT_TRUE (t.bounds.getSmallestIntegerContainer().contains (box));
        EXPECT_TRUE (ui::PickerLoops::frameBox (t.picture).contains (box));
        EXPECT_FALSE (box.isEmpty());
        EXPECT_LT (box.getHeight(), (int) t.bounds.getHeight());
    }

    // The message thread's cost of the open, animating picker, per second of wall time: over the loops' first
    // pass, while each frame is drawn at its size for the first time, and once they have come round.
    const double firstPass = messageThreadLoad (1000);
    const double steady = messageThreadLoad (3000);
    const auto figure = juce::String (steady * 100.0, 2) + " % of one core on the message thread with 97 tiles animating at 960 x 668 ("
                        + juce::String (firstPass * 100.0, 2) + " % during the loops' first pass)";
    ::testing::Test::RecordProperty ("picker_open_animating", figure.toStdString());
    std::printf ("picker open and animating: %s\n", figure.toRawUTF8());

    p.close();
    const int closedAt = p.repaintingTicks();
    pumpMessages (300);
    EXPECT_EQ (p.repaintingTicks(), closedAt) << "no clock while closed";
    EXPECT_EQ (store->userCount(), 0);
    EXPECT_TRUE (store->purgePending());
}

// Painting, tick by tick, only what each tick repaints keeps the panel as a full paint of the same frame would
// draw it: through single steps, skipped frames, the loops' wrap and a pause longer than a loop, for plain, hovered
// and current tiles.
TEST (EffectPicker, WhatTheTicksRepaintAddsUpToTheWholeFrame)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto store = std::make_shared<ui::PickerLoops> (everyTileAnimated (60));
    PickerFixture f (960, 668, store);
    auto& p = f.picker;
    p.open (0, (pid::EffectType) 8, -1);
    ASSERT_TRUE (pumpUntil ([&] { return p.repaintingTicks() > 0; }, 60000));

    // A hovered tile draws its frames on another background; the slot's current tile (the delay) in its colour.
    f.host.move (f.tileCentre (2, 1));
    ASSERT_GE (p.getHoverTile(), 0);
    // From here on no message is pumped: only these ticks move the frame.
    const auto origin = p.panelBounds().getPosition();
    const auto fullPaint = [&] (juce::Image::PixelFormat format) {
        juce::Image image (format, p.getWidth(), p.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        p.paintPanel (g);
        return image;
    };
    // A window's pixels are ARGB, a snapshot's RGB: the frames reach each in its own way.
    const juce::Image::PixelFormat formats[] = { juce::Image::RGB, juce::Image::ARGB };
    juce::Image screens[] = { fullPaint (formats[0]), fullPaint (formats[1]) };
    int repainting = 0;
    for (int step = 0; step < 80; ++step)
    {
        juce::Thread::sleep (step == 40 ? 2100 : step % 7 == 3 ? 70 : 34);
        const int before = p.repaintingTicks();
        p.tick();
        if (p.repaintingTicks() == before)
            continue;
        ++repainting;
        juce::RectangleList<int> region;
        for (const auto& area : p.lastTickRepaints())
            region.add (area + origin);
        for (auto& screen : screens)
        {
            juce::Graphics g (screen);
            if (g.reduceClipRegion (region))
                p.paintPanel (g);
        }
    }
    EXPECT_GT (repainting, 60);
    for (size_t k = 0; k < std::size (formats); ++k)
        EXPECT_TRUE (sameImage (screens[k], fullPaint (formats[k]))) << formats[k];
    p.close();
}

// The panel is opaque and in front: a picture frame repaints the panel alone, never what lies behind the picker,
// and the buttons on the panel still take presses.
TEST (EffectPicker, PictureFramesRepaintNothingBehindThePanel)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Counting : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkgrey);
        }
        int paints = 0;
    };
    struct Stage : juce::Component
    {
        explicit Stage (std::shared_ptr<ui::PickerLoops> store) : picker (std::move (store))
        {
            addAndMakeVisible (behind);
            addChildComponent (picker);
        }
        void resized() override
        {
            behind.setBounds (getLocalBounds());
            picker.setBounds (getLocalBounds());
        }
        Counting behind;
        Picker picker;
    };
    Stage stage (std::make_shared<ui::PickerLoops> (everyTileAnimated (60)));
    DesktopHost host (stage, 960, 668);
    auto& p = stage.picker;
    int closes = 0;
    p.onChoose = [&] (int, pid::EffectType, int) { ++closes; };
    p.open (0, (pid::EffectType) 8, -1);
    ASSERT_TRUE (pumpUntil ([&] { return p.repaintingTicks() > 0; }, 60000));
    pumpMessages (200);
    const int ticks = p.repaintingTicks(), paints = stage.behind.paints;
    pumpBlocking (500);
    EXPECT_GT (p.repaintingTicks(), ticks);
    EXPECT_EQ (stage.behind.paints, paints) << "a picture frame drew what the panel covers";
    // The margin shows the editor as it was, dimmed; what the overlay covers is hidden meanwhile.
    EXPECT_FALSE (stage.behind.isVisible());
    const auto shot = host.screenshot ("picker_over_a_counting_backdrop");
    EXPECT_TRUE (colourNear (shot.getPixelAt (5, 5), juce::Colours::darkgrey.overlaidWith (juce::Colour (0xcc13141a)), 3))
        << shot.getPixelAt (5, 5).toString();

    auto& closeButton = p.getCloseButton();
    host.click (host.centreOf (closeButton));
    EXPECT_FALSE (p.isVisible()) << "the close button on the panel takes presses";
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (stage.behind.isVisible()) << "closing shows again what the overlay hid";
}

TEST (EffectPicker, TilesDrawPictogramsUntilPicturesArriveThenAnimate)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Without pictures every tile draws its pictogram in the tile's colour.
    struct NoPictures final : ui::PictureSource
    {
        int size() const override { return 0; }
        juce::String fileName (int) const override { return {}; }
        const char* data (int, int& bytes) const override { bytes = 0; return nullptr; }
    };
    PickerFixture bare (960, 668, std::make_shared<ui::PickerLoops> (std::make_shared<NoPictures>()));
    bare.picker.open (0, pid::none, -1);
    pumpMessages (50);
    const auto& delay = bare.picker.getTiles()[0];
    const auto expected = drawn ((int) bare.picker.getWidth(), (int) bare.picker.getHeight(), [&] (juce::Graphics& g) {
        ui::drawEffectGlyph (g, delay.type, delay.picture, juce::Colour (delay.colour));
    });
    const auto shot = bare.host.screenshot();
    int matching = 0, inked = 0;
    const auto area = delay.picture.getSmallestIntegerContainer();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (expected.getPixelAt (x, y).getAlpha() == 255)
            {
                ++inked;
                matching += colourNear (shot.getPixelAt (x, y), juce::Colour (delay.colour), 3) ? 1 : 0;
            }
    EXPECT_GT (inked, 10);
    EXPECT_EQ (matching, inked);
    bare.picker.close();

    // With loops, a tile's picture moves from frame to frame.
    PickerFixture f (960, 668, std::make_shared<ui::PickerLoops> (everyTileAnimated (60)));
    f.picker.open (0, pid::none, -1);
    ASSERT_TRUE (pumpUntil ([&] { return f.picker.repaintingTicks() > 0; }, 60000));
    const auto box = f.picker.getTiles()[10].picture.getSmallestIntegerContainer().expanded (10, 4);
    const auto first = f.host.screenshot().getClippedImage (box);
    pumpMessages (300);
    EXPECT_FALSE (sameImage (first, f.host.screenshot().getClippedImage (box)));
    f.picker.close();
}
