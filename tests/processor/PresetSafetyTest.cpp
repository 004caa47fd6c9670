#include "support/PresetFixture.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (item.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
} // namespace

// Names and categories may say anything; what lands on disk or in an archive stays a plain visible part of
// its folder, and the stored category loses only what could climb out or hide.
TEST (PresetSafety, NamesAndCategoriesNeverLeaveOrHideInTheirFolder)
{
    LumvarAudioProcessor processor;
    PresetLibraryFolder library;
    auto presets = library.makeManager (processor);

    struct Case { const char* name; const char* category; const char* file; const char* stored; };
    const Case cases[] {
        { "///", "../../etc", "Preset.lumvar", "User/etc" },
        { ".hidden", "./a/.b/../c", "hidden.lumvar", "User/a/b/c" },
        { "../../up", "a\\..\\b", "up.lumvar", "User/a/b" },
        { "..", "..", "Preset2.lumvar", "User" },
        { "Plain", " Keys / Soft ", "Plain.lumvar", "User/Keys/Soft" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (presets->saveUserPreset (c.name, c.category));
        const auto* entry = presets->presetAt (presets->getCurrentIndex());
        EXPECT_EQ (entry->file, library.userFolder().getChildFile (c.file));
        EXPECT_TRUE (entry->file.existsAsFile());
        EXPECT_EQ (entry->category, c.stored);
    }
    EXPECT_EQ (filesBelow (library.userFolder()).size(), (int) std::size (cases));
    EXPECT_FALSE (library.root.getChildFile ("etc").exists());

    // The same rules hold for imports and for the paths of an export.
    const auto zip = zipOf ({ { "x.lumvar", presetDocument ("..", "../../x/..", 3.0) },
                              { "y.lumvar", presetDocument ("/", "/.config/./", 4.0) } });
    const auto r = presets->importPresets (zip.getData(), zip.getSize());
    EXPECT_EQ (r.imported, 2);
    EXPECT_EQ (presets->presetAt (presets->size() - 2)->category, "User/x");
    EXPECT_EQ (presets->presetAt (presets->size() - 1)->category, "User/config");

    const auto paths = zipPaths (presets->exportUserPresets (presets->presetsInCategory ({})));
    for (const auto& path : paths)
        for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
        {
            SCOPED_TRACE (path);
            EXPECT_TRUE (part.isNotEmpty());
            EXPECT_FALSE (part.startsWithChar ('.'));
        }
    EXPECT_TRUE (paths.contains ("etc/Preset.lumvar")) << paths.joinIntoString (", ");
    EXPECT_TRUE (paths.contains ("a/b/c/hidden.lumvar")) << paths.joinIntoString (", ");
}

// Two names that differ only in letter case are one preset: saving, finding, importing and exporting agree.
TEST (PresetSafety, NamesMatchWithoutRegardToCase)
{
    LumvarAudioProcessor processor;
    PresetLibraryFolder library;
    library.writeUser ("Bass.lumvar", "Bass", "Low", 1.0);
    library.writeUser ("Other/PAD.lumvar", "Keys", "", 2.0);
    library.writeUser ("Other/Deep.lumvar", "bass", "Low", 5.0);   // an older file of the same name, other case
    auto presets = library.makeManager (processor);

    EXPECT_TRUE (presets->presetAt (presets->findByName ("BASS"))->name.equalsIgnoreCase ("bass"));
    EXPECT_EQ (presets->uniqueName ("bass"), "bass (1)");
    EXPECT_FALSE (presets->saveUserPreset ("BASS", "")) << "a user preset of that name exists";

    // A file of that name in any case is taken on disk.
    library.writeUser ("PAD.lumvar", "Keys2", "", 3.0);
    ASSERT_TRUE (presets->saveUserPreset ("pad", ""));
    EXPECT_EQ (presets->presetAt (presets->getCurrentIndex())->file.getFileName(), "pad2.lumvar");

    // Importing the same preset under another case is already here.
    const auto again = presetDocument ("bASS", "Low", 1.0);
    const auto r = presets->importPresets (again.toRawUTF8(), again.getNumBytesAsUTF8());
    EXPECT_EQ (r.skipped, 1);
    EXPECT_EQ (r.imported, 0);

    // Paths that differ only in case would land on one file when unpacked.
    auto paths = zipPaths (presets->exportUserPresets (presets->presetsInCategory ("Low")));
    ASSERT_EQ (paths.size(), 2);
    for (auto& path : paths)
        path = path.toLowerCase();
    paths.sort (false);
    EXPECT_EQ (paths, juce::StringArray ({ "low/bass (2).lumvar", "low/bass.lumvar" }));
}

// Imports refuse what is too large or too many before reading it; nothing is written for them.
TEST (PresetSafety, ImportsAreBoundedBeforeTheyAreRead)
{
    LumvarAudioProcessor processor;
    PresetLibraryFolder library;
    auto presets = library.makeManager (processor);

    juce::MemoryBlock huge ((size_t) PresetManager::maxImportFileBytes + 1, true);
    huge[0] = 'P';
    huge[1] = 'K';
    auto r = presets->importPresets (huge.getData(), huge.getSize());
    EXPECT_EQ (r.failed, 1);
    EXPECT_EQ (r.imported, 0);

    // An entry past 4 MB counts as not read; its small neighbour comes in.
    const auto big = presetDocument ("Big", "") + juce::String::repeatedString (" ", (int) PresetManager::maxImportEntryBytes);
    const auto mixed = zipOf ({ { "big.lumvar", big }, { "small.lumvar", presetDocument ("Small", "") } }, 9);
    r = presets->importPresets (mixed.getData(), mixed.getSize());
    EXPECT_EQ (r.imported, 1);
    EXPECT_EQ (r.failed, 1);
    EXPECT_LT (presets->findByName ("Big"), 0);

    std::vector<ZipItem> many;
    for (int i = 0; i <= PresetManager::maxImportEntries; ++i)
        many.push_back ({ "p" + juce::String (i) + ".lumvar", "x" });
    many.back() = { "real.lumvar", presetDocument ("Real", "") };
    const auto crowd = zipOf (many);
    r = presets->importPresets (crowd.getData(), crowd.getSize());
    EXPECT_EQ (r.failed, 1);
    EXPECT_EQ (r.imported, 0);
    EXPECT_LT (presets->findByName ("Real"), 0);
    EXPECT_EQ (filesBelow (library.userFolder()), juce::StringArray ({ "Small.lumvar" }));
}

// The user folder walk stops at its depth bound.
TEST (PresetSafety, UserScanIsBoundedInDepth)
{
    LumvarAudioProcessor processor;
    PresetLibraryFolder library;
    juce::String shallow, deep;
    for (int i = 0; i < 3; ++i)
        shallow << "d" << i << "/";
    for (int i = 0; i < PresetManager::maxScanDepth + 2; ++i)
        deep << "d" << i << "/";
    library.writeUser (shallow + "Near.lumvar", "Near", "");
    library.writeUser (deep + "Far.lumvar", "Far", "");
    auto presets = library.makeManager (processor);
    EXPECT_GE (presets->findByName ("Near"), 0);
    EXPECT_LT (presets->findByName ("Far"), 0);
}
