/*
 * Runs the preset workflow through the real editor with simulated clicks: open the browser, load,
 * undo and redo, save under a new name, and find the result in the list. A temporary home folder
 * must be in place before the processor is created, since the processor's library works below it.
 * Two presets are saved first and the undo history is then cleared, so the later undo checks count
 * only what the clicks add. Messages are pumped between steps to let the interface catch up.
 */
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Points the user's home at a fresh folder while it lives, so the processor's own library reads and writes
    there and never in the real user's folders. */
struct ScopedHome
{
    ScopedHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumvara-home-" + juce::Uuid().toString()))
    {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv changes the variable.
        if (const char* home = std::getenv ("HOME"))
            saved = home;
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        setenv ("HOME", saved.c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    std::string saved;
};

// Row of the first exact match, or -1 if the column has none.
int rowNamed (ui::PresetBrowser::Column& column, const juce::String& text)
{
    for (int row = 0; row < column.getNumRows(); ++row)
        if (column.rowText (row) == text)
            return row;
    return -1;
}

void saveShot (juce::Component& c, const juce::String& name)
{
    DesktopHost::saveArtifact (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), name);
}
} // namespace

// The whole road through the real editor: the bar opens the browser, a click loads a preset as one undo step,
// the browser's save button opens the dialog, and the new preset is listed under User.
TEST (EditorPresets, BrowseLoadSaveAndFindItUnderUser)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Declared before the processor, so it is destroyed after it: the folder is there for the
    // processor's whole life.
    ScopedHome home;
    LumvarAudioProcessor p;
    // The two presets differ in slot 0, which holds the delay in one and 0 in the other. Loading
    // "Echo Test" can then be told apart from Init by the slot type alone.
    setParameter (p, slotTypeId (0), (float) pid::delay);
    ASSERT_TRUE (p.presets.saveUserPreset ("Echo Test", "Delay"));
    setParameter (p, slotTypeId (0), 0.0f);
    ASSERT_TRUE (p.presets.saveUserPreset ("Quiet", ""));
    // Stops the test before any click if the library did not land in the temporary home.
    ASSERT_TRUE (p.presets.userPresetFolder().isAChildOf (home.folder));
    p.presets.loadInit();
    p.undoManager.clearUndoHistory();

    auto editor = openEditor (p);
    DesktopHost host (*editor, 960, 668);
    EditorInspector in { *editor };
    auto& bar = in.presetBar();
    auto& browser = in.presetBrowser();
    auto& dialog = in.saveDialog();
    pumpMessages (200);
    saveShot (bar, "editor-preset-bar");
    EXPECT_EQ (bar.getNameButton().getButtonText(), "Init");

    host.click (host.centreOf (bar.getNameButton()));
    ASSERT_TRUE (browser.isVisible());
    auto& categories = browser.getCategoryColumn();
    auto& column = browser.getPresetColumn();
    // The row is looked up by name on each call, since saving a preset may change the list. ASSERT
    // needs a function that returns void, and a failure here leaves only the lambda, not the whole
    // test.
    const auto clickCategory = [&] (const juce::String& name)
    {
        const int r = rowNamed (categories, name);
        ASSERT_GE (r, 0) << name;
        // Scroll first: the row position used for the click is measured relative to the visible
        // list.
        categories.scrollToEnsureRowIsOnscreen (r);
        host.click (host.at (categories, { 40.0f, categories.getRowPosition (r, true).toFloat().getCentreY() }));
        EXPECT_EQ (browser.getSelectedCategory(), r);
    };
    clickCategory ("User");
    const int row = rowNamed (column, "Echo Test");
    ASSERT_GE (row, 0);
    const auto rowArea = column.getRowPosition (row, true).toFloat();
    host.click (host.at (column, { 40.0f, rowArea.getCentreY() }));
    pumpMessages (600);
    EXPECT_EQ (ui::slotType (p.stateTree, 0), (int) pid::delay) << "the sound loaded";
    EXPECT_EQ (p.undoManager.getUndoDescription(), "load Echo Test");
    EXPECT_EQ (bar.getNameButton().getButtonText(), "Echo Test");
    p.undoManager.undo();
    EXPECT_EQ (ui::slotType (p.stateTree, 0), 0);
    // The history was empty before the editor opened, so nothing left after one undo means the
    // load added exactly one step.
    EXPECT_FALSE (p.undoManager.canUndo()) << "the click was one undo step";
    p.undoManager.redo();
    EXPECT_EQ (ui::slotType (p.stateTree, 0), (int) pid::delay);
    pumpMessages (200);
    host.screenshot ("editor-preset-browser");

    host.click (host.centreOf (browser.getSaveButton()));
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getNameEditor().getText(), "Echo Test");
    EXPECT_EQ (dialog.getCategoryEditor().getText(), "Delay");
    // The second argument asks for a change notification, which reaches listeners through the
    // message loop; hence the pump that follows.
    dialog.getNameEditor().setText ("Echo Wide", true);
    pumpMessages (100);
    EXPECT_EQ (dialog.getSaveButton().getButtonText(), "SAVE");
    host.screenshot ("editor-save-dialog");
    host.click (host.centreOf (dialog.getSaveButton()));
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (browser.isVisible());
    // The file is named after the preset and sits directly in the user folder, although its
    // category is "Delay".
    EXPECT_TRUE (p.presets.userPresetFolder().getChildFile ("Echo Wide.lumvar").existsAsFile());

    EXPECT_EQ (rowNamed (categories, "User"), categories.getNumRows() - 1) << "User is last";
    clickCategory ("User");
    EXPECT_GE (rowNamed (column, "Echo Wide"), 0) << "the new preset is listed under User";
    pumpMessages (200);
    host.screenshot ("editor-preset-browser-user");
}
