/*
 * Tests the preset browser: how it groups and orders presets, which entry it selects, its status
 * line, and its answers to clicks, keys and Rescan. The helpers turn categories and preset indices
 * into text, so a whole listing can be compared in one line. A rig joins a processor, a manager
 * over a test library folder and a browser with a scripted file chooser. Files written after the
 * manager was made need a rescan before they show up. Most tests call the browser's methods
 * directly, while the pointer test needs a display.
 */
#include "support/GuiRig.h"
#include "support/PresetFixture.h"
#include "ui/preset/PresetBrowser.h"
#include "ui/preset/ScriptedChooser.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::StringArray categoryNames (const ui::PresetBrowser& b)
{
    juce::StringArray names;
    for (const auto& c : b.getCategories())
        names.add (c.name);
    return names;
}

// Points into the browser's own list, so use the result before the next refresh. It is null if no
// category has exactly that name; the comparison respects case, which keeps "user" and "User"
// apart.
const ui::PresetBrowser::Category* categoryNamed (const ui::PresetBrowser& b, const juce::String& name)
{
    for (const auto& c : b.getCategories())
        if (c.name == name)
            return &c;
    return nullptr;
}

// The list holds manager indices, and each must still name an existing preset because the result
// of presetAt is used at once.
juce::StringArray presetNames (const PresetManager& m, const std::vector<int>& list)
{
    juce::StringArray names;
    for (int i : list)
        names.add (m.presetAt (i)->name);
    return names;
}

/** The names of a category's subcategories and what each lists. */
juce::String describe (const PresetManager& m, const ui::PresetBrowser::Category& c)
{
    juce::StringArray parts;
    for (const auto& s : c.subcategories)
        parts.add (s.name + "[" + presetNames (m, s.presets).joinIntoString (",") + "]");
    return parts.joinIntoString (" ");
}

// The members depend on each other in the order they are declared: the manager uses the processor,
// and the browser uses the manager.
struct BrowserRig
{
    explicit BrowserRig (PresetLibraryFolder& library)
        : manager (library.makeManager (processor)), browser (*manager, std::make_unique<ScriptedChooser>())
    {
        browser.setSize (960, 668);
    }

    LumvarAudioProcessor processor;
    std::unique_ptr<PresetManager> manager;
    ui::PresetBrowser browser;
};
} // namespace

// Favourites first, User last, everything else in order without regard to case; user presets whose first level
// is a library category are listed there too; the current preset's own subcategory is selected.
TEST (PresetBrowser, RefreshOrdersCategoriesAndListsUserPresetsTwice)
{
    PresetLibraryFolder library;
    // Odd categories on purpose. Doubled and leading slashes are ignored, so "/Pads//Warm" joins
    // "Pads/Warm". A blank category puts the preset in no list, and "Keys/A/B" is split at the
    // first slash only, giving subcategory "A/B".
    library.setFactory ({ { "Warm Pad", "Pads/Warm" }, { "Slash Pad", "/Pads//Warm" }, { "Glass", "Pads/Glass" },
                          { "Tape", "delay/Tape" }, { "Odd", "user/Odd" }, { "Zed", "Zed" }, { "Alpha", "alpha" },
                          { "Nowhere", "  " }, { "Deep", "Keys/A/B" } });
    // "Mine" belongs to a library category and is listed there and under User. "Loose" has no
    // category and "Own" names one the library lacks, so both appear under User alone.
    library.writeUser ("Mine.lumvar", "Mine", "Pads/Warm");
    library.writeUser ("Loose.lumvar", "Loose", "");
    library.writeUser ("Own.lumvar", "Own", "Mine/Sub");
    BrowserRig rig (library);
    auto& b = rig.browser;
    auto& m = *rig.manager;
    b.refresh();

    // The factory category "user" is sorted among the others and stays separate from the browser's
    // own "User" at the end.
    EXPECT_EQ (categoryNames (b), juce::StringArray ({ "Favourites", "alpha", "delay", "Keys", "Pads", "user", "Zed", "User" }));
    EXPECT_EQ (describe (m, *categoryNamed (b, "Pads")), "All[Glass,Mine,Slash Pad,Warm Pad] Glass[Glass] Warm[Mine,Slash Pad,Warm Pad]");
    // Under User the subcategories carry the full category path, because the presets there come
    // from different first levels.
    EXPECT_EQ (describe (m, *categoryNamed (b, "User")), "All[Loose,Mine,Own] Mine/Sub[Own] Pads/Warm[Mine]");
    EXPECT_EQ (describe (m, *categoryNamed (b, "Keys")), "All[Deep] A/B[Deep]");
    EXPECT_EQ (describe (m, b.getCategories().front()), "All[]");
    EXPECT_EQ (b.getSelectedCategory(), 1) << "nothing loaded: the first category after Favourites";
    EXPECT_EQ (b.getSelectedSubcategory(), 0);
    // Nine factory presets and three user presets; "Nowhere" is in the total though no category
    // shows it.
    EXPECT_EQ (b.statusLine(), "Total 12 presets") << "the preset listed nowhere still counts";

    // The current user preset selects its library place, not "User".
    ASSERT_TRUE (m.load (m.findByName ("Mine")));
    b.refresh();
    EXPECT_EQ (b.getCategories()[(size_t) b.getSelectedCategory()].name, "Pads");
    EXPECT_EQ (b.getCategories()[(size_t) b.getSelectedCategory()].subcategories[(size_t) b.getSelectedSubcategory()].name, "Warm");
    EXPECT_EQ (b.getPresetColumn().getSelectedRow(), 0) << "Mine sorts first in Warm";

    // Favourites shows its empty text; Init leaves no row selected.
    b.getCategoryColumn().selectRow (0);
    // Nothing has been starred, so the list is empty and the column has to explain itself.
    EXPECT_EQ (b.getPresetColumn().getNumRows(), 0);
    EXPECT_EQ (b.getPresetColumn().emptyText, "No favourites yet. Star a preset to add it here.");
}

TEST (PresetBrowser, StatusLineCountsInSingularAndPlural)
{
    struct Case { std::vector<std::pair<juce::String, juce::String>> factory; const char* line; int categories; };
    const Case cases[] { { {}, "Total 0 presets", 1 }, { { { "One", "A" } }, "Total 1 preset", 2 },
                         { { { "One", "A" }, { "Two", "B" } }, "Total 2 presets", 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        PresetLibraryFolder library;
        library.setFactory (c.factory);
        BrowserRig rig (library);
        rig.browser.refresh();
        EXPECT_EQ (rig.browser.statusLine(), c.line);
        // Favourites is always among these counts, while User is missing because there are no user
        // presets: 1 for an empty library, 2 with category A, 3 with A and B.
        EXPECT_EQ ((int) rig.browser.getCategories().size(), c.categories);
        // The first category after Favourites is selected if there is one, otherwise Favourites
        // itself.
        EXPECT_EQ (rig.browser.getSelectedCategory(), c.categories >= 2 ? 1 : 0);
    }
}

// Through the pointer: a star click rewrites the favourites file and loads nothing; a row click loads once, a
// click on the selected row adds no undo step; Escape and a click outside close.
TEST (PresetBrowser, StarsAndClicksThroughThePointer)
{
    LUMVARA_REQUIRE_DISPLAY();
    PresetLibraryFolder library;
    library.setFactory ({ { "Bravo", "Keys/Soft" }, { "Alpha", "Keys/Soft" } });
    BrowserRig rig (library);
    auto& b = rig.browser;
    auto& m = *rig.manager;
    int loads = 0, closes = 0;
    b.onPresetLoaded = [&] { ++loads; };
    b.onClose = [&] { ++closes; };
    // Hidden before the host is made and shown afterwards, so the browser opens while already in
    // its window.
    b.setVisible (false);
    DesktopHost host (b, 960, 668);
    b.setVisible (true);
    pumpMessages (50);
    ASSERT_EQ (b.getCategories()[(size_t) b.getSelectedCategory()].name, "Keys");

    auto& column = b.getPresetColumn();
    ASSERT_EQ (column.getNumRows(), 2);
    const auto rowArea = [&] (int row) { return column.getRowPosition (row, true).toFloat(); };
    // The star is hit 15 px from the row's right edge and the text 40 px from the column's left
    // edge. These two points separate starring from loading.
    const auto starPoint = [&] (int row) { return host.at (column, { rowArea (row).getRight() - 15.0f, rowArea (row).getCentreY() }); };
    const auto textPoint = [&] (int row) { return host.at (column, { 40.0f, rowArea (row).getCentreY() }); };

    auto& undo = rig.processor.undoManager;
    undo.clearUndoHistory();
    host.click (starPoint (0));
    pumpMessages (600);
    // Row 0 is "Alpha" although it comes second in the factory list, because rows are sorted by
    // name.
    EXPECT_TRUE (m.isFavourite (m.findByName ("Alpha")));
    // A favourite is stored as its origin, category and name on a line of its own, not as an
    // index.
    EXPECT_EQ (m.favouritesFile().loadFileAsString(), "factory:Keys/Soft/Alpha\r\n");
    EXPECT_EQ (m.getCurrentIndex(), -1) << "a star loads nothing";
    EXPECT_EQ (column.getSelectedRow(), -1) << "nor selects its row";
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (loads, 0);
    // Favourites already lists the preset without a call to refresh from the test.
    EXPECT_EQ (describe (m, b.getCategories().front()), "All[Alpha]");

    host.click (textPoint (1));
    pumpMessages (600);
    EXPECT_EQ (m.currentPresetName(), "Bravo");
    EXPECT_EQ (undo.getUndoDescription(), "load Bravo");
    EXPECT_EQ (loads, 1);
    host.click (textPoint (1));
    pumpMessages (600);
    EXPECT_EQ (loads, 1) << "the selected row loads nothing again";
    undo.undo();
    EXPECT_EQ (m.getCurrentIndex(), -1) << "one click was one undo step";
    // The second click on the selected row must not have added a step either, or one would still
    // be left here.
    EXPECT_FALSE (undo.canUndo());
    host.screenshot ("preset-browser");

    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // Only plain Escape closes the browser; with Shift held the key is not taken.
    EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (b.isVisible());
    // Returning false lets JUCE offer the key to the parent component next.
    EXPECT_FALSE (column.keyPressed (escape)) << "a column passes Escape on to the browser";
    EXPECT_TRUE (b.keyPressed (escape));
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (closes, 1);

    b.setVisible (true);
    host.click ({ 30.0f, 30.0f });
    EXPECT_TRUE (b.isVisible()) << "inside the panel";
    // x = 27 is already outside while x = 30 above was inside, so the panel's left edge lies
    // between them. Closing this way reports through onClose just as Escape does.
    host.click ({ 27.0f, 300.0f });
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (closes, 2);
}

// A row whose preset has gone loads nothing and is not reported as loaded.
TEST (PresetBrowser, AStaleRowReportsNoLoad)
{
    PresetLibraryFolder library;
    library.writeUser ("Gone.lumvar", "Gone", "");
    BrowserRig rig (library);
    auto& b = rig.browser;
    int loads = 0;
    b.onPresetLoaded = [&] { ++loads; };
    b.refresh();
    ASSERT_EQ (b.getPresetColumn().getNumRows(), 1);
    // The browser is deliberately not refreshed, so its row still refers to a preset the manager
    // has dropped.
    rig.manager->dropUserPresets();
    b.getPresetColumn().selectRow (0);
    EXPECT_EQ (loads, 0);
    EXPECT_EQ (rig.manager->getCurrentIndex(), -1);

    // triggerClick delivers the click through the message loop, so messages must be pumped before
    // the count is read.
    b.getInitButton().triggerClick();
    pumpMessages (50);
    EXPECT_EQ (loads, 1) << "Init loads";
}

// Rescan reads the folder again and empties the status; the loaded preset stays current while its file is there.
TEST (PresetBrowser, RescanReadsTheFolderAgainAndClearsTheStatus)
{
    PresetLibraryFolder library;
    library.writeUser ("Kept.lumvar", "Kept", "");
    BrowserRig rig (library);
    auto& b = rig.browser;
    auto& m = *rig.manager;
    ASSERT_TRUE (m.load (m.findByName ("Kept")));
    b.showStatus ("Imported 1 preset");
    // Written after the manager read the folder, so it can be found only once Rescan has run.
    library.writeUser ("Added.lumvar", "Added", "");
    b.getRescanButton().triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (b.getStatusText().isEmpty());
    EXPECT_EQ (b.statusLine(), "Total 2 presets");
    EXPECT_GE (m.findByName ("Added"), 0);
    // Compared by name, since an added file may move the preset to another index.
    EXPECT_EQ (m.currentPresetName(), "Kept");
    EXPECT_EQ (b.getCategories()[(size_t) b.getSelectedCategory()].name, "User");
}
