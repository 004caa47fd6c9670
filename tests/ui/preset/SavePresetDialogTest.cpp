/*
 * Runs the save-preset dialog against a real processor and preset manager, over a library folder
 * that each test fills before the dialog is built. Text put in the name field travels through the
 * message loop to the dialog's checks, which set the buttons' captions and the card's height. A
 * save is then started by key or button and read back through the manager's current preset and its
 * file. The fields exist only while the dialog is open, so a test calls prefillFromCurrent() or
 * shows the dialog before it touches them.
 */
#include "support/GuiRig.h"
#include "support/PresetFixture.h"
#include "ui/preset/SavePresetDialog.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Member order matters: the manager is made from the processor and the dialog refers to the
// manager, so they are built in that order and destroyed in reverse.
struct DialogRig
{
    explicit DialogRig (PresetLibraryFolder& library) : manager (library.makeManager (processor)), dialog (*manager)
    {
        dialog.setSize (960, 668);
        // Saving and cancelling both hide the dialog, so this count is what tells them apart. The
        // callback captures this, so the rig must stay where it was built.
        dialog.onSaved = [this] { ++saves; };
    }

    /** Types into the name field as a user would: the change arrives through the message loop. */
    void typeName (const juce::String& text)
    {
        // With true the editor posts its change notice instead of calling back at once. Without
        // the pump that follows, the captions would still describe the previous name.
        dialog.getNameEditor().setText (text, true);
        pumpMessages (20);
    }

    LumvarAudioProcessor processor;
    std::unique_ptr<PresetManager> manager;
    ui::SavePresetDialog dialog;
    int saves = 0;
};

// Flattens a menu depth first into comparable lines: "# " marks a section header, "* " a ticked
// item, and each submenu level adds two spaces. A ticked Soft inside a ticked Keys becomes "*
// Keys" followed by "  * Soft".
juce::StringArray menuTexts (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (indent + (item.isSectionHeader ? "# " : item.isTicked ? "* " : "") + item.text);
        if (item.subMenu != nullptr)
            texts.addArray (menuTexts (*item.subMenu, indent + "  "));
    }
    return texts;
}
} // namespace

// What the buttons offer as the name is typed, and the card's height that follows.
TEST (SavePresetDialog, NameChecksOfferSaveAsAndOverwrite)
{
    PresetLibraryFolder library;
    library.setFactory ({ { "Glass", "Keys/Soft" } });
    library.writeUser ("Bass.lumvar", "Bass", "Low");
    // The file is called Pad2 while the preset is called "Pad (2)", so a match on this name has to
    // come from the stored name and not from the file's.
    library.writeUser ("Pad2.lumvar", "Pad (2)", "");
    DialogRig rig (library);
    auto& d = rig.dialog;
    d.prefillFromCurrent();

    // A null overwrite means the button is hidden, and overwriteOn is then not checked.
    struct Case { const char* typed; const char* save; bool saveOn; const char* overwrite; bool overwriteOn; int cardHeight; };
    // Names match regardless of case, and the suggestion keeps the typed case: "bass" gives "bass
    // (1)". A number already there is replaced and not stacked, so "Pad (2)" gives "Pad (1)", the
    // first free one. Spaces alone count as no name.
    const Case cases[] {
        { "bass", "SAVE AS \"bass (1)\"", true, "OVERWRITE \"Bass\"", true, 274 },
        { "Pad (2)", "SAVE AS \"Pad (1)\"", true, "OVERWRITE \"Pad (2)\"", true, 274 },
        { "GLASS", "SAVE AS \"GLASS (1)\"", true, "CANNOT OVERWRITE FACTORY PRESET", false, 274 },
        { "   ", "SAVE", false, nullptr, false, 232 },
        { "Fresh", "SAVE", true, nullptr, false, 232 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        rig.typeName (c.typed);
        EXPECT_EQ (d.getSaveButton().getButtonText(), c.save);
        EXPECT_EQ (d.getSaveButton().isEnabled(), c.saveOn);
        EXPECT_EQ (d.getOverwriteButton().isVisible(), c.overwrite != nullptr);
        if (c.overwrite != nullptr)
        {
            EXPECT_EQ (d.getOverwriteButton().getButtonText(), c.overwrite);
            EXPECT_EQ (d.getOverwriteButton().isEnabled(), c.overwriteOn);
        }
        const auto card = d.cardBounds();
        // The card stays centred as it grows: x is (960 - 460) / 2 = 250, and y is 197 for the
        // height of 274 or 218 for 232.
        EXPECT_EQ (card, juce::Rectangle<int> ((960 - 460) / 2, (668 - c.cardHeight) / 2, 460, c.cardHeight));
        // The overwrite row adds 42 to the card (274 - 232) and pushes Cancel down by the same 42
        // (222 - 180), so the space below Cancel does not change.
        EXPECT_EQ (d.getCancelButton().getBounds().getY() - card.getY(), c.overwrite != nullptr ? 222 : 180);
    }
    // Taken after the last case, so these positions are measured on the short card.
    const auto origin = d.cardBounds().getPosition();
    EXPECT_EQ (d.getNameEditor().getBounds(), juce::Rectangle<int> (114, 62, 296, 36) + origin);
    EXPECT_EQ (d.getCategoriesButton().getBounds(), juce::Rectangle<int> (374, 108, 36, 36) + origin);
}

// Return saves as new even while an overwrite is offered; overwriting keeps the stored name and file.
TEST (SavePresetDialog, ReturnSavesAsNewAndOverwriteReplacesTheUsersOwn)
{
    LUMVARA_REQUIRE_DISPLAY();
    PresetLibraryFolder library;
    library.writeUser ("Bass.lumvar", "Bass", "Low");
    DialogRig rig (library);
    auto& d = rig.dialog;
    auto& m = *rig.manager;
    DesktopHost host (d, 960, 668);
    d.prefillFromCurrent();
    rig.typeName ("BASS");
    d.getCategoryEditor().setText ("  Deep  ", false);
    // Key presses on the peer go to the focused component, so this proves that Return and Escape
    // work from inside a text field.
    d.getCategoryEditor().grabKeyboardFocus();
    ASSERT_TRUE (d.getCategoryEditor().hasKeyboardFocus (false));
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0));
    pumpMessages (20);
    EXPECT_TRUE (d.isVisible()) << "Escape with a modifier keeps the dialog";
    host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);
    EXPECT_EQ (rig.saves, 1);
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (m.currentPresetName(), "BASS (1)");
    // The typed category is trimmed and filed under "User/".
    EXPECT_EQ (m.presetAt (m.getCurrentIndex())->category, "User/Deep");

    // Opens the dialog again from the preset just saved. The "User/" prefix is taken off for
    // editing, so a second save does not nest it.
    d.prefillFromCurrent();
    EXPECT_EQ (d.getNameEditor().getText(), "BASS (1)");
    EXPECT_EQ (d.getCategoryEditor().getText(), "Deep");
    rig.typeName ("bass");
    ASSERT_TRUE (d.getOverwriteButton().isEnabled());
    // triggerClick() only posts the click, so the save happens during the pump.
    d.getOverwriteButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.saves, 2);
    EXPECT_FALSE (d.isVisible());
    // Only the category follows the dialog here, from "Low" to "Deep"; the typed "bass" does not
    // rename "Bass".
    const auto* bass = m.presetAt (m.getCurrentIndex());
    EXPECT_EQ (bass->name, "Bass");
    EXPECT_EQ (bass->category, "User/Deep");
    EXPECT_EQ (bass->file, library.userFolder().getChildFile ("Bass.lumvar"));
}

// A name with separators is one file in the user folder; the category's climbing parts are dropped.
TEST (SavePresetDialog, SeparatorsInTheNameStayInsideTheUserFolder)
{
    PresetLibraryFolder library;
    DialogRig rig (library);
    auto& d = rig.dialog;
    d.prefillFromCurrent();
    rig.typeName ("../Up/and\\Away");
    d.getCategoryEditor().setText ("../../Out", false);
    d.getSaveButton().triggerClick();
    pumpMessages (20);
    ASSERT_EQ (rig.saves, 1);
    const auto* saved = rig.manager->presetAt (rig.manager->getCurrentIndex());
    EXPECT_EQ (saved->name, "../Up/and\\Away");
    EXPECT_EQ (saved->file.getParentDirectory(), library.userFolder());
    // A leading dot would make the file hidden on Unix-like systems.
    EXPECT_FALSE (saved->file.getFileName().startsWithChar ('.'));
    EXPECT_EQ (saved->category, "User/Out");
    // A file in the user folder adds 1 and one elsewhere under the root adds 100, so a total of 1
    // means a single file and no strays.
    int files = 0;
    for (const auto& item : juce::RangedDirectoryIterator (library.root, true, "*", juce::File::findFiles))
        files += item.getFile().isAChildOf (library.userFolder()) ? 1 : 100;
    EXPECT_EQ (files, 1);
}

// Checks what the fields hold on opening, and how the category menu's items and result ids map
// back to the category field.
TEST (SavePresetDialog, PrefillAndTheCategoryMenu)
{
    PresetLibraryFolder library;
    library.setFactory ({ { "Glass", "Keys/Soft" }, { "Organ", "Keys/Church" }, { "Hit", "Drums" } });
    library.writeUser ("Mine.lumvar", "Mine", "Live/Set A");
    DialogRig rig (library);
    auto& d = rig.dialog;
    auto& m = *rig.manager;

    d.prefillFromCurrent();
    EXPECT_EQ (d.getNameEditor().getText(), "Init");
    EXPECT_TRUE (d.getCategoryEditor().isEmpty());

    ASSERT_TRUE (m.load (m.findByName ("Glass")));
    d.prefillFromCurrent();
    EXPECT_EQ (d.getCategoryEditor().getText(), "Keys/Soft") << "a factory preset's full category";
    EXPECT_EQ (d.getSaveButton().getButtonText(), "SAVE AS \"Glass (1)\"");

    juce::StringArray listed;
    // The tick follows the current category "Keys/Soft" down through its parent. Drums holds a
    // preset directly and is listed again in its own submenu; Keys holds none directly and shows
    // just its two children.
    EXPECT_EQ (menuTexts (d.buildCategoryMenu (listed)),
               juce::StringArray ({ "None", "# Your categories", "Live/Set A", "# Library categories", "Drums", "  Drums",
                                    "* Keys", "  Church", "  * Soft" }));
    // Result 0 is a dismissed menu, 1 is None, and from 2 on the result minus 2 indexes listed, so
    // 2 picks "Live/Set A".
    d.categoryChosen (2, listed);
    EXPECT_EQ (d.getCategoryEditor().getText(), "Live/Set A") << "a user category with a slash is one flat item";
    d.categoryChosen (1, listed);
    EXPECT_TRUE (d.getCategoryEditor().isEmpty());
    // If the category were missing, indexOf() would give -1 and the result 1, which is None; the
    // check below would then fail on an empty field.
    d.categoryChosen (listed.indexOf ("Keys/Church") + 2, listed);
    EXPECT_EQ (d.getCategoryEditor().getText(), "Keys/Church");
    d.categoryChosen (0, listed);
    EXPECT_EQ (d.getCategoryEditor().getText(), "Keys/Church") << "dismissing changes nothing";
}

// Through the pointer: a click on the dimmed area closes without saving; a click on the card does not.
TEST (SavePresetDialog, ClickOutsideTheCardCloses)
{
    LUMVARA_REQUIRE_DISPLAY();
    PresetLibraryFolder library;
    library.writeUser ("Bass.lumvar", "Bass", "Low");
    DialogRig rig (library);
    auto& d = rig.dialog;
    DesktopHost host (d, 960, 668);
    d.prefillFromCurrent();
    rig.typeName ("bass");
    pumpMessages (50);
    host.screenshot ("save-preset-dialog");
    const auto card = d.cardBounds().toFloat();
    host.click ({ card.getX() + 10.0f, card.getY() + 10.0f });
    EXPECT_TRUE (d.isVisible());
    // Five pixels left of the card, at the same height as the click before, so only the card's
    // edge separates the two outcomes.
    host.click ({ card.getX() - 5.0f, card.getY() + 10.0f });
    EXPECT_FALSE (d.isVisible());
    EXPECT_EQ (rig.saves, 0);
    EXPECT_EQ (rig.manager->size(), 1);
}

// Text editors make the toolkit poll the pointer for as long as they exist: the dialog has its fields only while
// it is open, and what was typed is there again when it opens without a prefill.
TEST (SavePresetDialog, FieldsLiveOnlyWhileOpenAndKeepWhatWasTyped)
{
    PresetLibraryFolder library;
    library.setFactory ({ { "Glass", "Keys/Soft" } });
    DialogRig rig (library);
    auto& d = rig.dialog;
    EXPECT_FALSE (d.hasFields()) << "a closed dialog has none";

    d.prefillFromCurrent();
    ASSERT_TRUE (d.hasFields());
    rig.typeName ("Half typed");
    d.getCategoryEditor().setText ("Mine", false);
    // Called directly instead of through a peer, so this test needs no display.
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (d.isVisible());
    // The key may have come from one of these editors, so they must outlive the call; the message
    // loop drops them later.
    EXPECT_TRUE (d.hasFields()) << "not inside the key handling that closed it";
    pumpMessages (20);
    EXPECT_FALSE (d.hasFields());

    // Shown without a prefill, so the new editors have to be filled from the text kept when the
    // old ones went.
    d.setVisible (true);
    ASSERT_TRUE (d.hasFields());
    EXPECT_EQ (d.getNameEditor().getText(), "Half typed");
    EXPECT_EQ (d.getCategoryEditor().getText(), "Mine");
    EXPECT_EQ (d.getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ (d.getNameEditor().getBounds(), juce::Rectangle<int> (114, 62, 296, 36) + d.cardBounds().getPosition());
    // No messages run between closing and reopening, so the drop is still pending when the dialog
    // is open again and must leave the fields alone.
    d.setVisible (false);
    d.setVisible (true);
    pumpMessages (20);
    EXPECT_TRUE (d.hasFields()) << "opened again before the drop came: it stays";
}
