/*
 * Tests importing and exporting user presets through the browser, with a scripted chooser standing
 * in for the file dialog. An import opens the chooser, receives the test's files and reports
 * counts in the status text. An export first writes its file into a temporary staging folder, then
 * asks for a destination and copies it there; whatever the outcome, the staging must be gone
 * afterwards. The test's own files live in an "outside" folder next to the user folder, so it can
 * be seen which of the two changed.
 */
#include "support/MessagePump.h"
#include "support/PresetFixture.h"
#include "ui/preset/PresetBrowser.h"
#include "ui/preset/ScriptedChooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Folders this process staged exports in, still present under the temporary folder. */
juce::Array<juce::File> stagingFolders()
{
    juce::Array<juce::File> found;
    for (const auto& item : juce::RangedDirectoryIterator (juce::File::getSpecialLocation (juce::File::tempDirectory), false,
                                                           "Lumvara Export*", juce::File::findDirectories))
        found.add (item.getFile());
    return found;
}

// Searches the staging folders to any depth. The tests expect exactly one file while an export
// waits for its destination.
juce::Array<juce::File> stagedFiles()
{
    juce::Array<juce::File> files;
    for (const auto& folder : stagingFolders())
        for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            files.add (item.getFile());
    return files;
}

// Binds a manager and a browser to a library folder and keeps hold of the chooser the browser
// uses.
struct TransferRig
{
    explicit TransferRig (PresetLibraryFolder& lib)
        : library (lib), manager (library.makeManager (processor))
    {
        auto scripted = std::make_unique<ScriptedChooser>();
        // The raw pointer is taken before ownership moves to the browser. It stays usable only as
        // long as that browser lives.
        chooser = scripted.get();
        browser = std::make_unique<ui::PresetBrowser> (*manager, std::move (scripted));
        browser->setSize (960, 668);
        browser->refresh();
        outside = library.root.getChildFile ("outside");
        outside.createDirectory();
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = outside.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = outside.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // Plays a complete import: opens the chooser, checks what was asked, answers, and returns the
    // status. No messages are pumped, so the import has to finish inside the answer. An empty list
    // stands for a cancel.
    juce::String import (const std::vector<juce::File>& files)
    {
        browser->importPresets();
        EXPECT_FALSE (chooser->last().save);
        EXPECT_EQ (chooser->last().title, "Import presets");
        EXPECT_EQ (chooser->last().patterns, "*.lumvar;*.zip");
        chooser->answer (files);
        return browser->getStatusText();
    }

    /** Picks an export menu item as the menu opened now would give it. */
    void exportItem (int id)
    {
        juce::StringArray shown;
        int index = -1;
        // Building the menu records the listed categories and the preset index, and both go back
        // with the choice. The choice is thus resolved against what the menu showed.
        browser->buildExportMenu (shown, index);
        browser->exportMenuChosen (id, shown, index);
    }

    // Paths relative to the user folder, subfolders included, so a file placed too deep would show
    // in the comparison. The sort respects case.
    juce::StringArray userFiles() const
    {
        juce::StringArray names;
        for (const auto& item : juce::RangedDirectoryIterator (library.userFolder(), true, "*", juce::File::findFiles))
            names.add (item.getFile().getRelativePathFrom (library.userFolder()));
        names.sort (false);
        return names;
    }

    PresetLibraryFolder& library;
    LumvarAudioProcessor processor;
    std::unique_ptr<PresetManager> manager;
    ScriptedChooser* chooser = nullptr;
    std::unique_ptr<ui::PresetBrowser> browser;
    juce::File outside;
};

// Flattens a menu to one string per item: headers start with "# ", other items with their ID, and
// disabled ones carry "(off)". For example, a disabled item 2 reads "2 (off) Export all user
// presets (0)".
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSectionHeader ? "# " + item.text
                                        : juce::String (item.itemID) + (item.isEnabled ? " " : " (off) ") + item.text);
    }
    return texts;
}
} // namespace

TEST (PresetImport, StatusCountsWhatCameInWhatWasHereAndWhatWasNotRead)
{
    PresetLibraryFolder library;
    library.writeUser ("Here.lumvar", "Here", "Keys", 4.0);
    TransferRig rig (library);

    struct Case { const char* what; std::function<std::vector<juce::File>()> files; const char* status; };
    // The cases run in order on one library, so each adds to the files the previous ones left. The
    // files are made by a function and therefore written only when their case runs.
    const Case cases[] {
        { "new, already here, empty",
          [&] { return std::vector<juce::File> { rig.write ("New.lumvar", presetDocument ("New", "Keys", 1.0)),
                                                 rig.write ("Again.lumvar", presetDocument ("Here", "Keys", 4.0)),
                                                 rig.write ("Empty.lumvar", {}) }; },
          "Imported 1 preset, 1 already here, 1 not read" },
        { "an archive without presets",
          [&] { return std::vector<juce::File> { rig.writeBytes ("Notes.zip", zipOf ({ { "readme.txt", "hello" } })) }; },
          "Imported 0 presets, 1 not read" },
        { "a .lumvar file that is an archive",
          [&] { return std::vector<juce::File> { rig.writeBytes ("Pack.lumvar", zipOf ({ { "a/One.lumvar", presetDocument ("One", "A", 7.0) },
                                                                                           { "Two.lumvar", presetDocument ("Two", "", 8.0) } })) }; },
          "Imported 2 presets" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (rig.import (c.files()), c.status);
    }
    // Imported files lie flat in the user folder: the "a/" in front of One.lumvar inside the
    // archive is not kept.
    EXPECT_EQ (rig.userFiles(), juce::StringArray ({ "Here.lumvar", "New.lumvar", "One.lumvar", "Two.lumvar" }));
    bool listed = false;
    for (const auto& category : rig.browser->getCategories())
        for (const int i : category.subcategories.front().presets)
            listed = listed || rig.manager->presetAt (i)->name == "Two";
    EXPECT_TRUE (listed) << "the browser was refreshed";

    const auto before = rig.browser->getStatusText();
    rig.browser->importPresets();
    rig.chooser->answer ({});
    EXPECT_EQ (rig.browser->getStatusText(), before) << "a cancel shows nothing";
}

// Hostile input is refused or cleaned as it comes in; nothing outside the user folder changes, and nothing large
// is read whole.
TEST (PresetImport, HostileFilesChangeNothingOutsideTheFolder)
{
    PresetLibraryFolder library;
    TransferRig rig (library);

    // A huge file is refused by its size: its content is never read (it is sparse, all zeros).
    const auto huge = rig.outside.getChildFile ("huge.zip");
    huge.create();
    // One byte over the limit. Setting the length this way does not write the content out.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) PresetManager::maxImportFileBytes + 1);
    EXPECT_EQ (rig.import ({ huge }), "Imported 0 presets, 1 not read");

    // A zip bomb: one small entry that inflates past the entry bound.
    const auto bomb = rig.writeBytes ("bomb.zip", zipOf ({ { "bomb.lumvar", presetDocument ("Bomb", "")
                                                             + juce::String::repeatedString ("          ", 500000) } }, 9));
    // Confirms that the millions of spaces packed down to a small file, so the refusal below must
    // come from the unpacked size and not from the size on disk.
    ASSERT_LT (bomb.getSize(), 100000);
    EXPECT_EQ (rig.import ({ bomb }), "Imported 0 presets, 1 not read");

    // Paths and categories that try to climb out land inside the folder.
    const auto climb = rig.writeBytes ("climb.zip", zipOf ({ { "../x.lumvar", presetDocument ("x", "../..", 1.0) },
                                                             { "../../y.lumvar", presetDocument ("../y", "../../../etc/./", 2.0) } }));
    EXPECT_EQ (rig.import ({ climb }), "Imported 2 presets");
    EXPECT_EQ (rig.userFiles(), juce::StringArray ({ "x.lumvar", "y.lumvar" }));
    // Dot segments are dropped from a category. "../.." leaves nothing and becomes "User", while
    // "../../../etc/./" leaves "etc" and becomes "User/etc".
    EXPECT_EQ (rig.manager->presetAt (rig.manager->findByName ("x"))->category, "User");
    // The preset keeps "../y" as its displayed name; only its file name was reduced to y.lumvar.
    EXPECT_EQ (rig.manager->presetAt (rig.manager->findByName ("../y"))->category, "User/etc");
    juce::StringArray around;
    // Looks at every file below the library's root except the two places where files are expected.
    for (const auto& item : juce::RangedDirectoryIterator (library.root, true, "*", juce::File::findFiles))
        if (! item.getFile().isAChildOf (library.userFolder()) && ! item.getFile().isAChildOf (rig.outside))
            around.add (item.getFile().getFullPathName());
    EXPECT_TRUE (around.isEmpty()) << around.joinIntoString (", ");
}

TEST (PresetExport, MenuOffersOnlyTheUsersPresets)
{
    PresetLibraryFolder library;
    library.setFactory ({ { "Factory", "Keys/Soft" } });
    TransferRig empty (library);
    juce::StringArray shown;
    int index = -1;
    // A factory preset alone gives nothing to export, so the items stay visible but disabled, and
    // -1 marks a line that is only a notice.
    EXPECT_EQ (menuTexts (empty.browser->buildExportMenu (shown, index)),
               juce::StringArray ({ "1 (off) Export one preset: load one of yours first", "2 (off) Export all user presets (0)",
                                    "# Export a category", "-1 (off) No categories of yours yet" }));

    library.writeUser ("Kick.lumvar", "Kick", "Drums/Kicks");
    library.writeUser ("Snare.lumvar", "Snare", "Drums/Kicks");
    library.writeUser ("Pad.lumvar", "Pad", "");
    // A second rig on the same folder, since the first manager was made before these three files
    // were written.
    TransferRig rig (library);
    ASSERT_TRUE (rig.manager->load (rig.manager->findByName ("Kick")));
    // "Pad" has no category, so it is part of the 3 in "all" but gets no category line. Category
    // items start at ID 10.
    EXPECT_EQ (menuTexts (rig.browser->buildExportMenu (shown, index)),
               juce::StringArray ({ "1 Export preset \"Kick\"", "2 Export all user presets (3)", "# Export a category",
                                    "10 Drums/Kicks (2)" }));
}

// What the chooser is asked, what lands at the chosen place, and what the staging leaves behind.
TEST (PresetExport, StagesPrivatelyAndCopiesOverTheChosenFile)
{
    PresetLibraryFolder library;
    library.writeUser ("Kick.lumvar", "Kick", "Drums/Kicks", 1.0);
    library.writeUser ("Snare.lumvar", "Snare", "Drums/Kicks", 2.0);
    TransferRig rig (library);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Folders left in place from before are not this test's concern; only the difference counts.
    const auto staleBefore = stagingFolders().size();

    rig.exportItem (10);
    const auto request = rig.chooser->last();
    EXPECT_TRUE (request.save);
    EXPECT_EQ (request.title, "Export presets");
    // The slash in the category cannot be part of a file name and is replaced by " - ".
    EXPECT_EQ (request.start, documents.getChildFile ("Lumvara Drums - Kicks.zip"));
    EXPECT_EQ (request.patterns, "*.zip");

    // The archive is already complete while the chooser is open. Choosing a place only copies it.
    const auto staged = stagedFiles();
    ASSERT_EQ (staged.size(), 1);
    struct stat info {};
    ASSERT_EQ (stat (staged[0].getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0700 gives access to the owner
    // and to no one else.
    EXPECT_EQ (info.st_mode & 0777, 0700u) << "the staging folder is the user's own";
    EXPECT_EQ (info.st_uid, getuid());

    // Cancelling leaves no staged file and no status.
    rig.chooser->answer ({});
    EXPECT_TRUE (stagedFiles().isEmpty());
    EXPECT_EQ (stagingFolders().size(), staleBefore);
    EXPECT_TRUE (rig.browser->getStatusText().isEmpty());

    // Every export stages in a folder of its own; a replaced chooser's staging goes at once.
    rig.exportItem (2);
    const auto first = stagedFiles();
    // The first export was never answered. Finding one staged file after the second shows that
    // starting a new export removed the old one.
    rig.exportItem (2);
    const auto second = stagedFiles();
    ASSERT_EQ (first.size(), 1);
    ASSERT_EQ (second.size(), 1);
    EXPECT_NE (first[0].getParentDirectory(), second[0].getParentDirectory());

    // A name without the extension gets it added; an existing file of the confirmed name is replaced.
    const auto existing = rig.write ("Mine.zip", "old");
    // The chosen path already ends in .zip, so it is the exact name the user confirmed and may be
    // overwritten.
    rig.chooser->answer ({ existing });
    EXPECT_EQ (rig.browser->getStatusText(), "Exported 2 presets");
    juce::MemoryBlock written;
    existing.loadFileAsData (written);
    // ZIP archives begin with the letters PK, so the old text is gone.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) written.getData(), 2), "PK");
    EXPECT_TRUE (stagedFiles().isEmpty());

    struct Case { const char* chosen; const char* written; };
    const Case cases[] { { "Plain", "Plain.zip" },            // the extension is added
                         { "notes.txt", "notes.txt.zip" },    // ... never put in place of another
                         { "Mine", "Mine(2).zip" } };         // ... and Mine.zip, not confirmed, is left alone
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        rig.write ("notes.txt", "keep");
        rig.exportItem (2);
        rig.chooser->answer ({ rig.outside.getChildFile (c.chosen) });
        EXPECT_TRUE (rig.outside.getChildFile (c.written).existsAsFile());
        EXPECT_EQ (rig.outside.getChildFile ("notes.txt").loadFileAsString(), "keep");
    }
    EXPECT_EQ (existing.getSize(), (juce::int64) written.getSize()) << "the confirmed file was not touched again";

    // Choosing the staged file itself, or a place that cannot take a file, is no success.
    rig.exportItem (2);
    const auto stagedNow = stagedFiles();
    ASSERT_EQ (stagedNow.size(), 1);
    // Copying the staged file onto itself would end with the cleanup deleting the only copy, so it
    // must be reported as a failure.
    rig.chooser->answer ({ stagedNow[0] });
    EXPECT_EQ (rig.browser->getStatusText(), "Couldn't write " + stagedNow[0].getFileName());
    const auto folder = rig.outside.getChildFile ("folder.zip");
    // A folder already holds the chosen name, so no file can be written there.
    folder.createDirectory();
    rig.exportItem (2);
    rig.chooser->answer ({ folder });
    EXPECT_EQ (rig.browser->getStatusText(), "Couldn't write folder.zip");
    EXPECT_TRUE (stagedFiles().isEmpty());
    // Failed exports have to clean up their staging just as cancelled and successful ones do.
    EXPECT_EQ (stagingFolders().size(), staleBefore);
}

TEST (PresetExport, OnePresetIsAPlainPresetFile)
{
    PresetLibraryFolder library;
    library.writeUser ("Kick.lumvar", "Kick", "Drums/Kicks", 1.0);
    TransferRig rig (library);
    ASSERT_TRUE (rig.manager->load (rig.manager->findByName ("Kick")));
    // Item 1 exports the loaded preset, so one has to be loaded first.
    rig.exportItem (1);
    EXPECT_EQ (rig.chooser->last().start,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Kick.lumvar"));
    EXPECT_EQ (rig.chooser->last().patterns, "*.lumvar");
    // The missing extension is added here as well, but as .lumvar to match the kind of export.
    rig.chooser->answer ({ rig.outside.getChildFile ("one") });
    EXPECT_EQ (rig.browser->getStatusText(), "Exported 1 preset");
    // Parsing the result as XML shows that a single preset is written as a bare document and not
    // packed in an archive.
    const auto xml = juce::parseXML (rig.outside.getChildFile ("one.lumvar"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LumvarPreset");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Kick");
    EXPECT_EQ (xml->getStringAttribute ("category"), "Drums/Kicks");
}
