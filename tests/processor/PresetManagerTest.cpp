/*
 * Exercises PresetManager through real files in a temporary folder, ZIP archives built in memory
 * and a live processor. The small helpers turn values into preset text and archives, and each test
 * feeds these in by one of three routes (factory archive, user folder, import) and then checks the
 * listing, the files on disk or the parameter values. Files are written before a manager is built,
 * because construction does the first scan; later changes on disk need a rescan. PresetLibrary
 * supplies the folder and processor, and PresetLoading adds four factory presets and an empty undo
 * history for tests about loading. Managers made within one test share the processor, and those
 * given the same data folder also share its files.
 */
#include "processor/PresetManager.h"
#include "support/HostileStates.h"
#include "support/PresetFixture.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

using namespace lumvar;

namespace
{
using Values = std::vector<std::pair<juce::String, double>>;

juce::ValueTree stateWith (const Values& values)
{
    juce::ValueTree state ("LumvarState");
    state.setProperty ("stateVersion", 15, nullptr);
    for (const auto& [id, value] : values)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        state.appendChild (param, nullptr);
    }
    return state;
}

// Goes through PresetManager::makePresetTree, so the text has the same structure as a tree the
// manager builds itself. With no values given, the state inside has its version but no PARAM
// children, which still counts as a valid preset.
juce::String presetText (const juce::String& name, const juce::String& category, const Values& values = {})
{
    return PresetManager::makePresetTree (name, category, stateWith (values)).createXml()->toString();
}

struct ArchiveEntry
{
    juce::String path;
    juce::String text;
    // Zero stores the entry uncompressed and 9 compresses hardest, so a test can choose whether
    // reading it back has to inflate anything.
    int level = 0;
};

// The input streams refer to the text in the entries without copying it, so the entries must stay
// alive until writeToStream has run. The builder takes ownership of the streams.
juce::MemoryBlock makeArchive (const std::vector<ArchiveEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.text.toRawUTF8(), e.text.getNumBytesAsUTF8(), false), e.level,
                          e.path, juce::Time::getCurrentTime());
    juce::MemoryBlock block;
    {
        // The stream may grow the block beyond what was written and trims it to the real length
        // when destroyed. The inner scope ends that lifetime before the block is returned;
        // otherwise spare bytes could follow the archive.
        juce::MemoryOutputStream out (block, false);
        builder.writeToStream (out, nullptr);
    }
    return block;
}

juce::String archiveText (const juce::MemoryBlock& block, const juce::String& path)
{
    juce::MemoryInputStream in (block, false);
    juce::ZipFile zip (in);
    const int index = zip.getIndexOfFileName (path);
    // A missing entry gives an empty string rather than a null stream to read from, so the
    // caller's comparison fails instead of the test crashing.
    if (index < 0)
        return {};
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    return stream->readEntireStreamAsString();
}

/** Makes the central directory claim another uncompressed size for one entry, as a crafted archive would. */
void patchDeclaredSize (juce::MemoryBlock& block, const juce::String& path, juce::uint32 size)
{
    auto* bytes = static_cast<char*> (block.getData());
    // Searches for the signature of a central directory header. Its fixed part is 46 bytes long,
    // with the uncompressed size at offset 24, the name length at 28 and the name straight after
    // the fixed part. The bound keeps those fixed fields inside the block.
    for (size_t i = 0; i + 46 < block.getSize(); ++i)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + i) != 0x02014b50)
            continue;
        const auto nameLength = juce::ByteOrder::littleEndianShort (bytes + i + 28);
        if (juce::String::fromUTF8 (bytes + i + 46, nameLength) == path)
        {
            // ZIP numbers are little-endian whatever the host is. The compressed data stays
            // untouched, so the entry still inflates to its full length while the directory states
            // the new size.
            const auto little = juce::ByteOrder::swapIfBigEndian (size);
            std::memcpy (bytes + i + 24, &little, 4);
            return;
        }
    }
    FAIL() << "no central header for " << path;
}

// Parameters hold a normalised 0 to 1 value; the conversion gives the units the presets are
// written in, so 25 in a preset can be compared with 25 here.
float valueOf (LumvarAudioProcessor& p, const juce::String& id)
{
    auto* param = test::findParameter (p, id);
    return param->convertFrom0to1 (param->getValue());
}

void setValue (LumvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = test::findParameter (p, id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Returns NaN when no child has the id. NaN equals nothing and lies near nothing, so a missing
// parameter fails the comparison even where the expected value is 0.
double paramValue (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child.getProperty ("id").toString() == id)
            return (double) child.getProperty ("value");
    return std::nan ("");
}

bool everyLineEndIsCrLf (const juce::String& text)
{
    const auto* chars = text.toRawUTF8();
    // The first test demands that a line feed stands exactly where the previous character is a
    // carriage return, which catches a lone one of either kind inside the text. The second is
    // needed for a carriage return at the very end: for "a\r" the loop stops at the terminator and
    // never compares the position after it.
    for (size_t i = 0; chars[i] != 0; ++i)
        if ((chars[i] == '\n') != (i > 0 && chars[i - 1] == '\r') || (chars[i] == '\r' && chars[i + 1] != '\n'))
            return false;
    return true;
}

// The span only points into the block, so the block must outlive the use of the span. Tests
// therefore keep the archive in a variable declared before the manager that reads it.
std::span<const char> bytesOf (const juce::MemoryBlock& block)
{
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// Gives each test its own folder tree and processor. Managers are made on demand, so that a test
// can put files in place first, and a second manager can show what really reached the disk.
class PresetLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random part of the name keeps test processes that run at the same time out of each
        // other's files. The data folder lies one level below the root, which leaves room to
        // notice files written beside it.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("lumvara-preset-test-" + juce::Uuid().toString());
        dataFolder = root.getChildFile ("appdata");
        ASSERT_TRUE (dataFolder.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // Without an archive the factory part is empty, so a listing then holds user presets alone and
    // their indices start at 0.
    std::unique_ptr<PresetManager> makeManager (const juce::MemoryBlock* archive = nullptr)
    {
        return std::make_unique<PresetManager> (processor, processor.stateTree, dataFolder,
                                                archive != nullptr ? bytesOf (*archive) : std::span<const char>());
    }

    juce::File presetsFolder() const { return dataFolder.getChildFile ("Lumvara").getChildFile ("Presets"); }

    // Creates missing parent folders, which also brings the user preset folder into being before a
    // manager exists. A failed assertion leaves this helper but not the calling test.
    void writePreset (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = presetsFolder().getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** Every file below the test's root that lies outside the user preset folder and the favourites file. */
    juce::StringArray filesOutsideTheLibrary() const
    {
        juce::StringArray outside;
        for (const auto& item : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
            if (! item.getFile().isAChildOf (presetsFolder()) && item.getFile().getFileName() != "Favourites.txt")
                outside.add (item.getFile().getFullPathName());
        return outside;
    }

    LumvarAudioProcessor processor;
    juce::File root, dataFolder;
};

// A factory key is the prefix, the category and the name, with no file extension. User keys
// differ: they hold the path relative to the preset folder and keep the extension.
const juce::String cleanKey ("factory:Delay/Simple Echo/Clean");
} // namespace

//==============================================================================
TEST_F (PresetLibrary, InitStateEmptiesEverySlotAndNothingIsCurrent)
{
    auto presets = makeManager();
    const auto& init = presets->getInitState();
    EXPECT_EQ ((int) init.getProperty ("stateVersion"), 15);
    EXPECT_FALSE (init.getChildWithName ("ModulationState").isValid());
    // Because paramValue gives NaN for an absent id, this also proves that the initial state lists
    // the type of each slot explicitly instead of leaving it out.
    for (int slot = 0; slot < numSlots; ++slot)
        EXPECT_EQ (paramValue (init, slotPrefix (slot) + "type"), 0.0) << slot;

    EXPECT_EQ (presets->getCurrentIndex(), -1);
    EXPECT_EQ (presets->currentPresetName(), "Init");
    EXPECT_EQ (presets->currentPresetKey(), "");
    EXPECT_EQ (presets->size(), 0);
    // With an empty list even index 0 is out of range. Such an index yields "Init" rather than an
    // error, and the threaded test at the end depends on that answer.
    EXPECT_EQ (presets->nameAt (0), "Init");
    EXPECT_EQ (presets->nameAt (-1), "Init");
    EXPECT_TRUE (presetsFolder().isDirectory());
}

TEST_F (PresetLibrary, FactoryScanListsExactlyTheValidEntriesInArchiveOrder)
{
    // Four of the nine entries may be listed. Dropped are the text file, the upper-case extension,
    // the foreign root element, the preset without a state and the broken XML. Clean is stored and
    // A is compressed, so both ways of reading are covered, and C shows that an older state
    // version and indented XML are accepted.
    const auto archive = makeArchive ({
        { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") },
        { "readme.txt", "not a preset" },
        { "Delay/Simple Echo/Loud.LUMVAR", presetText ("Loud", "Delay/Simple Echo") },
        { "Drive/Fuzz/Foreign.lumvar", "<SomethingElse name=\"Foreign\"><LumvarState/></SomethingElse>" },
        { "Drive/Fuzz/Empty.lumvar", "<LumvarPreset name=\"Empty\" category=\"Drive/Fuzz\" version=\"1\"/>" },
        { "Drive/Fuzz/Broken.lumvar", "<LumvarPreset name=\"Broken\"" },
        { "Filter 10/Sweep/A.lumvar", presetText ("A", "Filter 10/Sweep"), 9 },
        { "Filter 9/Sweep/B.lumvar", presetText ("B", "Filter 9/Sweep") },
        { "ambient/Pads/C.lumvar", "<LumvarPreset name=\"C\" category=\"ambient/Pads\">\n  <LumvarState stateVersion=\"9\"/>\n</LumvarPreset>\n" },
    });
    auto presets = makeManager (&archive);

    const juce::StringArray names { "Clean", "A", "B", "C" };
    const juce::StringArray keys { cleanKey, "factory:Filter 10/Sweep/A", "factory:Filter 9/Sweep/B", "factory:ambient/Pads/C" };
    ASSERT_EQ (presets->size(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        const auto* entry = presets->presetAt (i);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->name, names[i]);
        EXPECT_EQ (presets->nameAt (i), names[i]);
        EXPECT_EQ (presets->keyOf (*entry), keys[i]);
        EXPECT_TRUE (entry->factory);
        EXPECT_EQ (entry->file, juce::File());
        EXPECT_TRUE (entry->state.hasType ("LumvarState"));
    }
    // Four presets occupy indices 0 to 3, so 4 is the first index past the end and must give null.
    EXPECT_EQ (presets->presetAt (4), nullptr);
    // Categories are sorted without regard to case and with numbers compared by value: "ambient"
    // precedes "Delay", and "Filter 9" precedes "Filter 10". The preset list itself keeps archive
    // order, where Filter 10 comes first.
    EXPECT_EQ (presets->factoryCategories(),
               juce::StringArray ({ "ambient/Pads", "Delay/Simple Echo", "Filter 9/Sweep", "Filter 10/Sweep" }));
    EXPECT_TRUE (presets->userCategories().isEmpty());
    // Looking up by category covers user presets only. The empty category selects the whole user
    // part, so here it finds nothing although four factory presets are listed.
    EXPECT_TRUE (presets->presetsInCategory ({}).empty());
}

TEST_F (PresetLibrary, UserScanTakesNameAndCategoryFromTheFileAndKeysFromItsPath)
{
    // The folder and the category disagree on purpose: this file lies in Bass but says Keys. Five
    // of the nine files are valid presets; the others have the wrong extension, broken XML, a
    // foreign root or no state.
    writePreset ("Bass/x.lumvar", presetText ("Deep One", "Keys"));
    writePreset ("NoName.lumvar", "<LumvarPreset version=\"1\"><LumvarState/></LumvarPreset>");
    writePreset ("Bass/Deep/y.lumvar", presetText ("Sub", "Bass/Deep"));
    writePreset ("z.lumvar", presetText ("Round", "Bass"));
    writePreset (".hidden.lumvar", presetText ("Hidden", " "));
    writePreset ("notes.txt", presetText ("Notes", "Bass"));
    writePreset ("broken.lumvar", "<LumvarPreset name=");
    writePreset ("foreign.lumvar", "<LumvarState><PARAM id=\"bypass\" value=\"0\"/></LumvarState>");
    writePreset ("childless.lumvar", "<LumvarPreset name=\"Childless\"/>");
    auto presets = makeManager();

    // The order in which a folder is read is not fixed, so entries are looked up by key. Two
    // presets with the same key would fall together in the map and bring its size below 5.
    std::map<juce::String, const PresetManager::Preset*> byKey;
    for (int i = 0; i < presets->size(); ++i)
        byKey[presets->keyOf (*presets->presetAt (i))] = presets->presetAt (i);
    ASSERT_EQ (byKey.size(), 5u);

    struct Case { const char* key; const char* name; const char* category; };
    // The category is "User/" plus the attribute as written, so a missing attribute leaves the
    // bare "User/" and a single blank gives "User/ ". NoName has no name attribute and takes its
    // name from the file.
    const Case cases[] { { "user:Bass/x.lumvar", "Deep One", "User/Keys" },
                         { "user:NoName.lumvar", "NoName", "User/" },
                         { "user:Bass/Deep/y.lumvar", "Sub", "User/Bass/Deep" },
                         { "user:z.lumvar", "Round", "User/Bass" },
                         { "user:.hidden.lumvar", "Hidden", "User/ " } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        ASSERT_EQ (byKey.count (c.key), 1u);
        const auto* entry = byKey[c.key];
        EXPECT_EQ (entry->name, c.name);
        EXPECT_EQ (entry->category, c.category);
        EXPECT_FALSE (entry->factory);
        EXPECT_TRUE (entry->file.isAChildOf (presetsFolder()));
    }

    // The empty and the blank category of NoName and Hidden do not appear as categories of their
    // own; those two presets are reached through the empty category below.
    EXPECT_EQ (presets->userCategories(), juce::StringArray ({ "Bass", "Bass/Deep", "Keys" }));
    EXPECT_EQ (presets->presetsInCategory ({}).size(), 5u);
    // The match is exact and uses the stored category. Of the three candidates, x lies in the Bass
    // folder but says Keys, y says Bass/Deep, and only z says Bass.
    const auto bass = presets->presetsInCategory ("Bass");
    ASSERT_EQ (bass.size(), 1u);
    EXPECT_EQ (presets->presetAt (bass[0])->name, "Round");
}

TEST_F (PresetLibrary, RescanReplacesUserEntriesKeepsFactoryOnesAndFindsTheCurrentAgain)
{
    const auto archive = makeArchive ({ { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") } });
    writePreset ("One.lumvar", presetText ("One", "Keys"));
    auto presets = makeManager (&archive);
    ASSERT_EQ (presets->size(), 2);
    presets->setShown ("user:One.lumvar", {});
    ASSERT_EQ (presets->getCurrentIndex(), 1);

    // The new file's name sorts before One, so the current preset may move to another index in the
    // rescan. The checks below therefore ask for its key and name and leave the user order open.
    writePreset ("A First.lumvar", presetText ("Two", "Keys"));
    presets->rescanUserPresets();

    ASSERT_EQ (presets->size(), 3);
    EXPECT_TRUE (presets->presetAt (0)->factory);
    EXPECT_EQ (presets->keyOf (*presets->presetAt (0)), cleanKey);
    int users = 0;
    for (int i = 1; i < 3; ++i)
        users += presets->presetAt (i)->factory ? 0 : 1;
    EXPECT_EQ (users, 2);
    EXPECT_EQ (presets->currentPresetKey(), "user:One.lumvar");
    EXPECT_EQ (presets->currentPresetName(), "One");

    // The current preset was a user one and leaves the list with the others, so nothing is current
    // afterwards. The file stays on disk, and the factory entry keeps index 0.
    presets->dropUserPresets();
    EXPECT_EQ (presets->size(), 1);
    EXPECT_EQ (presets->getCurrentIndex(), -1);
}

// Presets move from the Lumvar folder to the Lumvara folder as a recursive copy that leaves the
// originals in place. What decides is whether the new folder exists, not what it holds.
TEST_F (PresetLibrary, LegacyPresetsAreCopiedOnlyWhileTheNewFolderIsMissing)
{
    const auto legacy = dataFolder.getChildFile ("Lumvar").getChildFile ("Presets");
    ASSERT_TRUE (legacy.getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (legacy.getChildFile ("Old.lumvar").replaceWithText (presetText ("Old", "")));
    ASSERT_TRUE (legacy.getChildFile ("Sub/Inner.lumvar").replaceWithText (presetText ("Inner", "Sub")));

    auto presets = makeManager();
    EXPECT_EQ (presets->size(), 2);
    EXPECT_TRUE (presetsFolder().getChildFile ("Old.lumvar").existsAsFile());
    EXPECT_TRUE (presetsFolder().getChildFile ("Sub/Inner.lumvar").existsAsFile());
    EXPECT_TRUE (legacy.getChildFile ("Old.lumvar").existsAsFile());

    // The first manager has created the new folder by now, so a preset that turns up in the old
    // one later is not picked up, not even by a rescan.
    ASSERT_TRUE (legacy.getChildFile ("Later.lumvar").replaceWithText (presetText ("Later", "")));
    presets->rescanUserPresets();
    EXPECT_EQ (presets->size(), 2);
    EXPECT_EQ (presets->findByName ("Later"), -1);

    // A folder that exists already is never filled from the legacy one.
    ASSERT_TRUE (presetsFolder().deleteRecursively());
    ASSERT_TRUE (presetsFolder().createDirectory());
    writePreset ("Mine.lumvar", presetText ("Mine", ""));
    auto second = makeManager();
    ASSERT_EQ (second->size(), 1);
    EXPECT_EQ (second->presetAt (0)->name, "Mine");
}

#if ! JUCE_WINDOWS
TEST_F (PresetLibrary, ScanAndLegacyCopyEndOnSymbolicLinkCycles)
{
    const auto legacy = dataFolder.getChildFile ("Lumvar").getChildFile ("Presets");
    ASSERT_TRUE (legacy.getChildFile ("a").createDirectory());
    ASSERT_TRUE (legacy.getChildFile ("a/P.lumvar").replaceWithText (presetText ("P", "")));
    // Both links lead back to the old preset folder, one by a relative and one by an absolute
    // path. A copy that followed them would descend without end.
    ASSERT_TRUE (juce::File::createSymbolicLink (legacy.getChildFile ("a/up"), "..", false));
    ASSERT_TRUE (juce::File::createSymbolicLink (legacy.getChildFile ("self"), legacy.getFullPathName(), false));

    auto presets = makeManager();
    ASSERT_EQ (presets->size(), 1);
    EXPECT_EQ (presets->presetAt (0)->name, "P");

    // Cycles inside the user folder itself.
    ASSERT_TRUE (juce::File::createSymbolicLink (presetsFolder().getChildFile ("a/loop"), "..", false));
    // This link points to a folder beside it rather than to a parent. If it were followed, P would
    // be listed a second time as again/P.lumvar, so the expected size of 1 covers repeats as well
    // as endless descent.
    ASSERT_TRUE (juce::File::createSymbolicLink (presetsFolder().getChildFile ("again"), presetsFolder().getChildFile ("a").getFullPathName(), false));
    presets->rescanUserPresets();
    ASSERT_EQ (presets->size(), 1);
    EXPECT_EQ (presets->presetAt (0)->name, "P");
}
#endif

TEST_F (PresetLibrary, SetShownFindsByKeyThenByAUniqueName)
{
    const auto archive = makeArchive ({ { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") },
                                        { "A/x/Twin.lumvar", presetText ("Twin", "A/x") },
                                        { "B/y/Twin.lumvar", presetText ("Twin", "B/y") } });
    auto presets = makeManager (&archive);

    struct Case { const char* key; const char* name; int index; const char* shown; };
    // A known key wins over the name, so the first case shows Twin at index 2 although the name
    // says Clean. An unknown key falls back to the name, but only if one preset has it: Clean
    // gives 0, while Twin occurs twice and gives -1. The given name is still shown when nothing is
    // found.
    const Case cases[] { { "factory:B/y/Twin", "Clean", 2, "Twin" },
                         { "factory:nothing", "Clean", 0, "Clean" },
                         { "factory:nothing", "Twin", -1, "Twin" },
                         { "", "Missing", -1, "Missing" },
                         { "", "", -1, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " / " + c.name);
        presets->setShown (c.key, c.name);
        EXPECT_EQ (presets->getCurrentIndex(), c.index);
        EXPECT_EQ (presets->currentPresetName(), c.shown);
    }
}

//==============================================================================
TEST_F (PresetLibrary, SaveWritesANewUserPresetFileAndMakesItCurrent)
{
    const auto archive = makeArchive ({ { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") } });
    auto presets = makeManager (&archive);
    setValue (processor, "slot.0.mix", 42.0f);

    // An empty name is refused, and below so is a name that a user preset already has, even under
    // another category. Neither attempt may add an entry, hence the size of 2: Clean and A/B.
    EXPECT_FALSE (presets->saveUserPreset ({}, "Keys"));
    ASSERT_TRUE (presets->saveUserPreset ("A/B", "Keys"));
    EXPECT_FALSE (presets->saveUserPreset ("A/B", "Other"));
    EXPECT_EQ (presets->size(), 2);

    // The slash is dropped from the file name only. The name attribute and the listing keep "A/B",
    // while the key follows the file and becomes "user:AB.lumvar".
    const auto file = presetsFolder().getChildFile ("AB.lumvar");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presets->getCurrentIndex(), 1);
    EXPECT_EQ (presets->currentPresetName(), "A/B");
    EXPECT_EQ (presets->currentPresetKey(), "user:AB.lumvar");
    EXPECT_EQ (presets->presetAt (1)->category, "User/Keys");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                  "<LumvarPreset name=\"A/B\" category=\"Keys\" version=\"1\">\r\n"));
    EXPECT_TRUE (everyLineEndIsCrLf (text));
    EXPECT_TRUE (text.endsWith ("</LumvarPreset>\r\n"));
    const auto saved = juce::ValueTree::fromXml (text).getChild (0);
    EXPECT_TRUE (saved.hasType ("LumvarState"));
    EXPECT_EQ ((int) saved.getProperty ("stateVersion"), 15);
    // The state of a saved preset carries the modulation part, unlike the initial state, which has
    // none.
    EXPECT_TRUE (saved.getChildWithName ("ModulationState").isValid());
    EXPECT_NEAR (paramValue (saved, "slot.0.mix"), 42.0, 1.0e-4);

    struct Case { const char* name; const char* category; const char* file; const char* listedName; const char* listedCategory; };
    // AB is unused as a name, but A/B already occupies AB.lumvar, so the file gets a 2 and the
    // preset name stays AB. Names clash only with user presets, so Clean is allowed. Each line
    // break becomes one space, with CR LF counted as a single break.
    const Case cases[] { { "AB", "", "AB2.lumvar", "AB", "User" },           // legal file name taken on disk
                         { "Clean", "Echo", "Clean.lumvar", "Clean", "User/Echo" },  // a factory name is free
                         { "Two\r\nLines\nHere", "", "Two Lines Here.lumvar", "Two Lines Here", "User" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (presets->saveUserPreset (c.name, c.category));
        EXPECT_TRUE (presetsFolder().getChildFile (c.file).existsAsFile());
        EXPECT_EQ (presets->currentPresetName(), c.listedName);
        EXPECT_EQ (presets->presetAt (presets->getCurrentIndex())->category, c.listedCategory);
    }

    // Built without the archive, so the four entries are exactly the presets saved above, read
    // from disk with their names and categories.
    auto reread = makeManager();
    EXPECT_EQ (reread->size(), 4);
    EXPECT_GE (reread->findByName ("A/B"), 0);
    EXPECT_EQ (reread->presetAt (reread->findByName ("A/B"))->category, "User/Keys");
    EXPECT_TRUE (filesOutsideTheLibrary().isEmpty()) << filesOutsideTheLibrary().joinIntoString (", ");
}

TEST_F (PresetLibrary, OverwriteReplacesStateAndCategoryInTheSameFile)
{
    const auto archive = makeArchive ({ { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") } });
    auto presets = makeManager (&archive);
    setValue (processor, "slot.0.mix", 30.0f);
    ASSERT_TRUE (presets->saveUserPreset ("Pad", "Keys"));
    const int index = presets->getCurrentIndex();
    const auto file = presets->presetAt (index)->file;

    setValue (processor, "slot.0.mix", 70.0f);
    // Saving made the preset current. Clearing that first means the check after the overwrite
    // shows that overwriting makes it current again.
    presets->setShown ({}, {});
    ASSERT_TRUE (presets->overwriteUserPreset (index, "Soft"));
    EXPECT_EQ (presets->getCurrentIndex(), index);
    EXPECT_EQ (presets->size(), 2);
    EXPECT_EQ (presets->presetAt (index)->file, file);
    EXPECT_EQ (presets->presetAt (index)->category, "User/Soft");
    EXPECT_NEAR (paramValue (presets->presetAt (index)->state, "slot.0.mix"), 70.0, 1.0e-4);
    const auto onDisk = juce::ValueTree::fromXml (file.loadFileAsString());
    EXPECT_EQ (onDisk.getProperty ("category").toString(), "Soft");
    EXPECT_NEAR (paramValue (onDisk.getChild (0), "slot.0.mix"), 70.0, 1.0e-4);

    // Index 0 is the factory preset and 2 equals the size of the list. Both are refused like -1,
    // and the factory entry keeps its category.
    EXPECT_FALSE (presets->overwriteUserPreset (0, "Soft"));   // factory
    EXPECT_FALSE (presets->overwriteUserPreset (-1, "Soft"));
    EXPECT_FALSE (presets->overwriteUserPreset (2, "Soft"));
    EXPECT_EQ (presets->presetAt (0)->category, "Delay/Simple Echo");
}

TEST_F (PresetLibrary, UniqueNameCountsUpFromTheBaseName)
{
    const auto archive = makeArchive ({ { "a/Bass.lumvar", presetText ("Bass", "a") },
                                        { "a/Bass (1).lumvar", presetText ("Bass (1)", "a") },
                                        { "a/Lead (3).lumvar", presetText ("Lead (3)", "a") },
                                        { "a/Mix (x).lumvar", presetText ("Mix (x)", "a") },
                                        { "a/Pad ().lumvar", presetText ("Pad ()", "a") } });
    auto presets = makeManager (&archive);
    struct Case { const char* name; const char* unique; };
    // A free name is returned unchanged. Otherwise a bracketed number, or an empty pair of
    // brackets, is cut off and counting starts at 1: "Bass (1)" becomes Bass, (1) is taken, so (2)
    // is the result. "Lead (3)" restarts at (1) and does not fall back to the free "Lead". "(x)"
    // is no number and stays part of the base.
    const Case cases[] { { "Bass", "Bass (2)" }, { "Bass (1)", "Bass (2)" }, { "Lead (3)", "Lead (1)" },
                         { "Mix (x)", "Mix (x) (1)" }, { "Pad ()", "Pad (1)" }, { "Free", "Free" } };
    for (const auto& c : cases)
        EXPECT_EQ (presets->uniqueName (c.name), c.unique) << c.name;
}

//==============================================================================
TEST_F (PresetLibrary, ImportOfSingleDocumentsCountsEachOnce)
{
    auto presets = makeManager();
    struct Case { const char* what; juce::String text; int imported, failed; };
    // Each document adds one to exactly one counter. Names and categories are trimmed, so a name
    // of blanks counts as empty and fails, while "  Good  " is listed as Good under Keys.
    const Case cases[] {
        { "three bytes", "abc", 0, 1 },
        { "no XML", "this is not a preset at all", 0, 1 },
        { "foreign root", "<LumvarState><PARAM id=\"bypass\" value=\"0\"/></LumvarState>", 0, 1 },
        { "no state", "<LumvarPreset name=\"Lonely\" category=\"\" version=\"1\"/>", 0, 1 },
        { "blank name", presetText ("   ", "Keys"), 0, 1 },
        { "good", presetText ("  Good  ", " Keys "), 1, 0 },
        { "line breaks", presetText ("Line\nBreak", ""), 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = presets->importPresets (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        EXPECT_EQ (r.imported, c.imported);
        EXPECT_EQ (r.skipped, 0);
        EXPECT_EQ (r.failed, c.failed);
    }
    // A null pointer is one failure whatever length comes with it, and nothing is read through it.
    EXPECT_EQ (presets->importPresets (nullptr, 100).failed, 1);

    ASSERT_EQ (presets->size(), 2);
    EXPECT_EQ (presets->presetAt (0)->name, "Good");
    EXPECT_EQ (presets->presetAt (0)->category, "User/Keys");
    EXPECT_TRUE (presetsFolder().getChildFile ("Good.lumvar").existsAsFile());
    EXPECT_EQ (presets->presetAt (1)->name, "Line Break");
    EXPECT_EQ (presets->presetAt (1)->category, "User");
    // Importing adds to the list without loading or selecting anything.
    EXPECT_EQ (presets->getCurrentIndex(), -1);
}

namespace
{
/** True when the tree or anything below it holds a "Snapshots" element. */
bool holdsSnapshots (const juce::XmlElement& xml)
{
    // Looks at descendants only and never at the tag of the element passed in, so a caller that
    // cares about that tag has to test it first, as the loop over top-level children below does.
    for (const auto* child : xml.getChildIterator())
        if (child->hasTagName ("Snapshots") || holdsSnapshots (*child))
            return true;
    return false;
}

/** The live tree keeps its name and holds no snapshot list; a save holds exactly one, at the top, and its states none. */
void expectCleanLiveState (LumvarAudioProcessor& p)
{
    EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState");
    EXPECT_FALSE (p.stateTree.state.getChildWithName ("Snapshots").isValid());
    // Checks the blob a host would store as well as the live tree, because a wrongly placed list
    // could show up only in the saved form.
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LumvarState");
    int lists = 0;
    for (const auto* child : xml->getChildIterator())
        if (child->hasTagName ("Snapshots"))
        {
            ++lists;
            for (const auto* snapshot : child->getChildIterator())
                for (const auto* state : snapshot->getChildIterator())
                    EXPECT_FALSE (holdsSnapshots (*state));
        }
        else
        {
            EXPECT_FALSE (holdsSnapshots (*child)) << child->getTagName();
        }
    EXPECT_EQ (lists, 1);
}

// Joins the parts as plain text, so a case can put whatever it likes between the tags, including
// what a tree builder would not produce.
juce::String hostileDocument (const juce::String& name, const test::HostileState& c)
{
    return "<LumvarPreset name=\"" + name + "\" category=\"Hostile\" version=\"1\">" + c.children + "</LumvarPreset>";
}
} // namespace

// Whatever a preset document holds, only a state is listed, imported and loaded: anything else would replace the
// live tree, rename it, and the host's next blob with it.
TEST_F (PresetLibrary, OnlyAStateIsTakenFromAPresetDocument)
{
    const auto cases = test::hostileStates();
    std::vector<ArchiveEntry> factory, zipped;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto n = juce::String ((int) i);
        // Each case enters by the folder scan, the factory archive, a single import and later an
        // imported ZIP. Every route gets its own name prefix, so lookups by name cannot confuse
        // them and no import is renamed or skipped as a duplicate.
        writePreset ("Hostile/" + n + ".lumvar", hostileDocument ("Hostile " + n, cases[i]));
        factory.push_back ({ "Hostile/Case/Factory " + n + ".lumvar", hostileDocument ("Factory " + n, cases[i]) });
        zipped.push_back ({ "Zipped " + n + ".lumvar", hostileDocument ("Zipped " + n, cases[i]), 9 });
    }
    const auto archive = makeArchive (factory);
    auto presets = makeManager (&archive);

    int accepted = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const auto n = juce::String ((int) i);
        // Counts the acceptable cases for the ZIP import further down, where one result covers the
        // whole set.
        accepted += c.accepted ? 1 : 0;

        const int user = presets->findByName ("Hostile " + n);
        EXPECT_EQ (user >= 0, c.accepted);
        EXPECT_EQ (presets->findByName ("Factory " + n) >= 0, c.accepted);

        const auto text = hostileDocument ("Imported " + n, c);
        const auto r = presets->importPresets (text.toRawUTF8(), text.getNumBytesAsUTF8());
        EXPECT_EQ (r.imported, c.accepted ? 1 : 0);
        EXPECT_EQ (r.failed, c.accepted ? 0 : 1);

        for (const auto* name : { "Hostile ", "Factory ", "Imported " })
        {
            const int index = presets->findByName (name + n);
            if (index < 0)
                continue;
            SCOPED_TRACE (name);
            EXPECT_EQ (presets->presetAt (index)->state.getType().toString(), "LumvarState");
            // Moves the gain away from the marker before each load. Otherwise the marker left by
            // the previous load would make a load that did nothing look successful.
            setValue (processor, "output_gain", 3.0f);
            EXPECT_TRUE (presets->load (index));
            EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), test::markerGain);
            EXPECT_TRUE (std::isfinite (valueOf (processor, "input_gain")));
            expectCleanLiveState (processor);
        }
    }

    const auto zip = makeArchive (zipped);
    const auto r = presets->importPresets (zip.getData(), zip.getSize());
    EXPECT_EQ (r.imported, accepted);
    EXPECT_EQ (r.failed, (int) cases.size() - accepted);

    // A foreign tree handed to a load directly is refused before it becomes an undo step.
    setValue (processor, "output_gain", 3.0f);
    // With the history empty, canUndo stays false only if the refused load recorded no step.
    processor.undoManager.clearUndoHistory();
    EXPECT_FALSE (presets->loadState (juce::ValueTree ("Foo"), "Foo", -1, "Foo"));
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), 3.0f);
    expectCleanLiveState (processor);
}

TEST_F (PresetLibrary, ImportSkipsIdenticalPresetsAndRenamesChangedOnes)
{
    auto presets = makeManager();
    setValue (processor, "slot.0.mix", 30.0f);
    ASSERT_TRUE (presets->saveUserPreset ("Pad", "Keys"));
    // Exporting a single preset gives the plain text of its file rather than an archive, which the
    // next line confirms.
    const auto exported = presets->exportUserPresets ({ 0 });
    ASSERT_EQ (exported.toString(), presets->presetFileText (*presets->presetAt (0)));

    auto r = presets->importPresets (exported.getData(), exported.getSize());
    EXPECT_EQ (r.imported, 0);
    EXPECT_EQ (r.skipped, 1);
    EXPECT_EQ (r.failed, 0);

    // Changes the stored preset so that the exported text now has the same name but different
    // content. Instead of being skipped it comes in as "Pad (1)" with the old mix of 30, and the
    // existing Pad keeps 31.
    setValue (processor, "slot.0.mix", 31.0f);
    ASSERT_TRUE (presets->overwriteUserPreset (0, "Keys"));
    r = presets->importPresets (exported.getData(), exported.getSize());
    EXPECT_EQ (r.imported, 1);
    ASSERT_EQ (presets->size(), 2);
    EXPECT_EQ (presets->presetAt (1)->name, "Pad (1)");
    EXPECT_TRUE (presetsFolder().getChildFile ("Pad (1).lumvar").existsAsFile());
    EXPECT_NEAR (paramValue (presets->presetAt (1)->state, "slot.0.mix"), 30.0, 1.0e-4);
    const auto current = presets->presetFileText (*presets->presetAt (0));

    struct Case { const char* what; std::vector<ArchiveEntry> entries; int imported, skipped, failed; };
    // Files that are not presets do not count one by one, but an archive without a single preset
    // counts as one failure. Ghost is passed over uncounted. For Real the leading "._" belongs to
    // the folder, not the file name, so it is imported, and its upper-case extension is accepted,
    // unlike in the factory scan.
    const Case cases[] {
        { "only other files", { { "readme.txt", "hello" }, { "Pad.lumvar.bak", presetText ("X", "") } }, 0, 0, 1 },
        { "one new, one present", { { "Keys/Pad.lumvar", current, 9 }, { "Keys/Fresh.lumvar", presetText ("Fresh", "Keys") } }, 1, 1, 0 },
        { "resource forks", { { "__MACOSX/._Ghost.lumvar", presetText ("Ghost", "") }, { "._dir/Real.LUMVAR", presetText ("Real", "") } }, 1, 0, 0 },
        { "empty archive", {}, 0, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto zip = makeArchive (c.entries);
        r = presets->importPresets (zip.getData(), zip.getSize());
        EXPECT_EQ (r.imported, c.imported);
        EXPECT_EQ (r.skipped, c.skipped);
        EXPECT_EQ (r.failed, c.failed);
    }
    EXPECT_GE (presets->findByName ("Fresh"), 0);
    EXPECT_GE (presets->findByName ("Real"), 0);
    EXPECT_EQ (presets->findByName ("Ghost"), -1);
}

TEST_F (PresetLibrary, HostileArchiveWritesNothingOutsideTheFolder)
{
    auto presets = makeManager();
    // A sibling of the test's root that is never created, so its existence afterwards would mean
    // an absolute entry path was followed. It lies outside the tree that filesOutsideTheLibrary
    // searches and needs its own check.
    const auto absolute = root.getSiblingFile ("lumvara-absolute-" + juce::Uuid().toString());
    // The blanks alone fill the limit for one entry, so the tags around them push the document
    // over it. Apart from its length the document is a valid preset, and its size is the reason it
    // fails.
    const auto padding = juce::String::repeatedString (" ", (int) PresetManager::maxImportEntryBytes);
    const auto padded = [&] (const juce::String& name)
    { return "<LumvarPreset name=\"" + name + "\">" + padding + "<LumvarState stateVersion=\"15\"/></LumvarPreset>"; };

    auto zip = makeArchive ({
        { "../../evil.lumvar", presetText ("evil", "../../..") },
        { absolute.getChildFile ("abs.lumvar").getFullPathName(), presetText ("../../abs", "/etc") },
        { "..\\..\\win.lumvar", presetText ("..\\..\\win", "..\\..") },
        { "dots.lumvar", presetText ("..", ".") },
        { "big.lumvar", padded ("big"), 9 },
        { "bomb.lumvar", padded ("bomb") + padding, 9 },
    });
    // The big entry declares its true size, but this one now claims 1000 bytes. Checking the
    // declared size would let it pass, so the import also has to limit what it really inflates.
    patchDeclaredSize (zip, "bomb.lumvar", 1000);
    ASSERT_LT (zip.getSize(), 200000u);

    const auto r = presets->importPresets (zip.getData(), zip.getSize());
    // The four entries with odd paths are good presets and do come in; only their paths and
    // categories are kept from choosing a location. The two failures are big and bomb.
    EXPECT_EQ (r.imported, 4);
    EXPECT_EQ (r.skipped, 0);
    EXPECT_EQ (r.failed, 2);
    EXPECT_EQ (presets->findByName ("big"), -1);
    EXPECT_EQ (presets->findByName ("bomb"), -1);

    EXPECT_TRUE (filesOutsideTheLibrary().isEmpty()) << filesOutsideTheLibrary().joinIntoString (", ");
    EXPECT_FALSE (absolute.exists());
    EXPECT_FALSE (root.getSiblingFile ("evil.lumvar").exists());
    // Imported files lie directly in the preset folder. The category is kept as an attribute and
    // creates no subfolders.
    for (int i = 0; i < presets->size(); ++i)
        EXPECT_EQ (presets->presetAt (i)->file.getParentDirectory(), presetsFolder()) << presets->presetAt (i)->name;

    // Whatever their categories say, exporting them again yields plain relative paths.
    std::vector<int> all;
    for (int i = 0; i < presets->size(); ++i)
        all.push_back (i);
    for (const auto& path : test::zipPaths (presets->exportUserPresets (all)))
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (path.startsWith ("/"));
        EXPECT_FALSE (path.containsChar ('\\'));
        EXPECT_FALSE (path.containsChar (':'));
        for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
            EXPECT_TRUE (part.isNotEmpty() && part != "." && part != "..");
    }
}

TEST_F (PresetLibrary, ArchiveStopsGivingOutContentPastTheTotalCap)
{
    auto presets = makeManager();
    const auto filler = juce::String::repeatedString ("x", (int) PresetManager::maxImportEntryBytes);
    std::vector<ArchiveEntry> entries;
    // As many fillers as fit into the total at full entry size. They are not presets and fail on
    // their own account, but reading them uses up the budget, so the valid preset at the end fails
    // too and the count is one more than the fillers.
    const int fillers = (int) (PresetManager::maxImportTotalBytes / PresetManager::maxImportEntryBytes);
    for (int i = 0; i < fillers; ++i)
        entries.push_back ({ "filler" + juce::String (i) + ".lumvar", filler, 1 });
    const ArchiveEntry last { "Last.lumvar", presetText ("Last", "") };
    entries.push_back (last);

    const auto zip = makeArchive (entries);
    auto r = presets->importPresets (zip.getData(), zip.getSize());
    EXPECT_EQ (r.imported, 0);
    EXPECT_EQ (r.failed, fillers + 1);
    EXPECT_EQ (presets->findByName ("Last"), -1);

    // The budget belongs to one import: the same preset on its own comes in.
    const auto alone = makeArchive ({ last });
    r = presets->importPresets (alone.getData(), alone.getSize());
    EXPECT_EQ (r.imported, 1);
    EXPECT_EQ (r.failed, 0);

    const auto big = presetText ("Huge", "") + filler;
    EXPECT_EQ (presets->importPresets (big.toRawUTF8(), big.getNumBytesAsUTF8()).failed, 1);
}

TEST_F (PresetLibrary, ExportWritesOneFileOrAnArchiveWithCategoryFolders)
{
    const auto archive = makeArchive ({ { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") } });
    // Two files share the name and category but differ in content, which forces the export to tell
    // them apart. Odd.lumvar has a colon in its name and a category part that consists of nothing
    // else.
    writePreset ("Pad.lumvar", presetText ("Pad", "Keys", { { "slot.0.mix", 10.0 } }));
    writePreset ("Pad2.lumvar", presetText ("Pad", "Keys", { { "slot.0.mix", 20.0 } }));
    writePreset ("Soft.lumvar", presetText ("Velvet", "Keys/Soft"));
    writePreset ("Odd.lumvar", presetText ("A:B", " Bass / : / Deep "));
    auto presets = makeManager (&archive);
    ASSERT_EQ (presets->size(), 5);

    // The scan order is open, so the indices are looked up by name. A lookup gives one index per
    // name, which is why both Pads are collected by a loop; it starts at 1 to step over the
    // factory preset.
    std::vector<int> order;
    for (const auto* name : { "Clean", "Velvet", "A:B" })
        order.push_back (presets->findByName (name));
    for (int i = 1; i < presets->size(); ++i)
        if (presets->presetAt (i)->name == "Pad")
            order.push_back (i);
    // An index outside the list is left out of the archive without spoiling the rest.
    order.push_back (99);

    const auto zip = presets->exportUserPresets (order);
    // Paths follow the order of the indices. The factory preset goes to the top level with its
    // category removed. In the fourth preset's path the colon is dropped and blanks are trimmed,
    // so " Bass / : / Deep " becomes Bass/Deep. The second Pad gets a number in its path only.
    EXPECT_EQ (test::zipPaths (zip),
               juce::StringArray ({ "Clean.lumvar", "Keys/Soft/Velvet.lumvar", "Bass/Deep/AB.lumvar", "Keys/Pad.lumvar", "Keys/Pad (2).lumvar" }));
    const auto clean = juce::ValueTree::fromXml (archiveText (zip, "Clean.lumvar"));
    EXPECT_EQ (clean.getProperty ("category").toString(), "");
    EXPECT_EQ (clean.getProperty ("name").toString(), "Clean");
    EXPECT_EQ (juce::ValueTree::fromXml (archiveText (zip, "Keys/Soft/Velvet.lumvar")).getProperty ("category").toString(), "Keys/Soft");

    EXPECT_TRUE (presets->exportUserPresets ({ 99 }).isEmpty());
    EXPECT_TRUE (test::zipPaths (presets->exportUserPresets ({})).isEmpty());

    // The archive goes back into another library whole.
    const auto otherData = root.getChildFile ("other");
    ASSERT_TRUE (otherData.createDirectory());
    // Has its own data folder and no factory presets, so the five imports meet an empty list.
    PresetManager other (processor, processor.stateTree, otherData, {});
    const auto r = other.importPresets (zip.getData(), zip.getSize());
    EXPECT_EQ (r.imported, 5);
    EXPECT_EQ (r.failed, 0);
    // Names come from the documents, not from the paths. Both Pads still say "Pad" inside, so the
    // second one clashes on import and is renamed to "Pad (1)", although its path in the archive
    // said (2).
    EXPECT_GE (other.findByName ("Pad (1)"), 0);
}

TEST_F (PresetLibrary, UnknownDataFolderCreatesNothingAndSavingFails)
{
    // A folder of this name may already be at the root of the machine. Its presence is noted
    // first, so that the check at the end blames the manager only for a folder that was not there
    // before.
    const auto rootChild = juce::File ("/Lumvara");
    const bool existedBefore = rootChild.exists();

    PresetManager presets (processor, processor.stateTree, juce::File(), {});
    EXPECT_EQ (presets.size(), 0);
    EXPECT_EQ (presets.favouritesFile(), juce::File());
    EXPECT_EQ (PresetManager::userPresetFolder (juce::File()), juce::File());
    EXPECT_FALSE (presets.saveUserPreset ("Anything", ""));
    const auto text = presetText ("Imported", "");
    const auto r = presets.importPresets (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_EQ (r.imported, 0);
    EXPECT_EQ (r.failed, 1);
    EXPECT_EQ (presets.size(), 0);
    // The initial state needs no folder, so loading it still works when nothing can be saved or
    // imported.
    EXPECT_TRUE (presets.loadInit());

   #if ! JUCE_WINDOWS
    // Without a home directory the system's application-data folder would be a folder at the root.
    const char* home = std::getenv ("HOME");
    // Copies the text because setenv may invalidate the pointer from getenv. After that the
    // pointer only tells whether the variable was set at all. HOME is restored before the results
    // are checked, so later tests find it unchanged.
    const std::string savedHome (home != nullptr ? home : "");
    setenv ("HOME", "", 1);
    const auto unknown = PresetManager::applicationDataFolder();
    if (home != nullptr)
        setenv ("HOME", savedHome.c_str(), 1);
    else
        unsetenv ("HOME");
    EXPECT_EQ (unknown, juce::File());
    if (home != nullptr && savedHome != "/")
    {
        EXPECT_NE (PresetManager::applicationDataFolder(), juce::File());
    }
   #endif
    if (! existedBefore)
    {
        EXPECT_FALSE (rootChild.exists());
    }
}

//==============================================================================
TEST_F (PresetLibrary, FavouritesRoundTripThroughTheirFile)
{
    const auto archive = makeArchive ({ { "Delay/Simple Echo/Clean.lumvar", presetText ("Clean", "Delay/Simple Echo") },
                                        { "Delay/Simple Echo/Other.lumvar", presetText ("Other", "Delay/Simple Echo") } });
    const auto file = dataFolder.getChildFile ("Lumvara/Favourites.txt");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Mixes CR LF, a lone LF and a lone CR as separators, with an empty and a blank line between
    // the keys.
    ASSERT_TRUE (file.replaceWithText (cleanKey + "\r\n\r\n   \n" + cleanKey + "\rfactory:gone/Missing\n"));

    auto presets = makeManager (&archive);
    // Blank lines are dropped, while the repeated key and the key of a preset that is not listed
    // are kept as read.
    EXPECT_EQ (presets->getFavourites(), juce::StringArray (cleanKey, cleanKey, "factory:gone/Missing"));
    EXPECT_TRUE (presets->isFavourite (0));
    EXPECT_FALSE (presets->isFavourite (1));
    EXPECT_FALSE (presets->isFavourite (7));

    // Removes both copies of the key at once. Setting index 1 twice afterwards adds its key once,
    // and the file is rewritten straight away with the unlisted key still in it.
    presets->setFavourite (0, false);
    EXPECT_EQ (presets->getFavourites(), juce::StringArray ({ "factory:gone/Missing" }));
    presets->setFavourite (1, true);
    presets->setFavourite (1, true);
    EXPECT_EQ (file.loadFileAsString(), "factory:gone/Missing\r\nfactory:Delay/Simple Echo/Other\r\n");

    // A line break inside a key would split it into two entries when the file is read back. Saving
    // turns the break into a space, so the key stays on one line and the preset is found again.
    ASSERT_TRUE (presets->saveUserPreset ("Two\nLines", ""));
    presets->setFavourite (presets->getCurrentIndex(), true);
    auto reread = makeManager (&archive);
    EXPECT_EQ (reread->getFavourites().size(), 3);
    EXPECT_TRUE (reread->isFavourite (1));
    EXPECT_TRUE (reread->isFavourite (reread->findByName ("Two Lines")));

    // An empty list is stored as one CR LF.
    ASSERT_TRUE (file.replaceWithText ({}));
    presets->loadFavourites();
    EXPECT_TRUE (presets->getFavourites().isEmpty());
    presets->saveFavourites();
    EXPECT_EQ (file.loadFileAsString(), "\r\n");
}

//==============================================================================
class PresetLoading : public PresetLibrary
{
protected:
    // The base version must run first because it creates the data folder. Indices are 0 Warm, 1
    // Cold, 2 Grey and 3 Blue; the mix starts at 50, a value none of them uses, so each load can
    // be recognised by it.
    void SetUp() override
    {
        PresetLibrary::SetUp();
        archive = makeArchive ({ { "Warm/a/Warm.lumvar", presetText ("Warm", "Warm/a", { { "slot.0.mix", 25.0 }, { "output_gain", -6.0 }, { "bypass", 1.0 } }) },
                                 { "Cold/a/Cold.lumvar", presetText ("Cold", "Cold/a", { { "slot.0.mix", 75.0 }, { "output_gain", 6.0 } }) },
                                 { "Cold/a/Grey.lumvar", presetText ("Grey", "Cold/a", { { "slot.0.mix", 60.0 } }) },
                                 { "Cold/a/Blue.lumvar", presetText ("Blue", "Cold/a", { { "slot.0.mix", 90.0 } }) } });
        presets = makeManager (&archive);
        setValue (processor, "slot.0.mix", 50.0f);
        processor.copyStateTree();   // the edit reaches the tree, and with it the undo history, here
        // Drops the step made by the edit above, so the tests count just the steps they cause
        // themselves.
        processor.undoManager.clearUndoHistory();
    }

    // Declared before the manager and so destroyed after it, which keeps the bytes behind the
    // manager's span alive for as long as the manager. The processor belongs to the base class and
    // outlives both.
    juce::MemoryBlock archive;
    std::unique_ptr<PresetManager> presets;
};

TEST_F (PresetLoading, EachLoadIsOneNamedUndoStepThatUndoAndRedoFollow)
{
    auto& undo = processor.undoManager;
    ASSERT_TRUE (presets->load (0));
    ASSERT_TRUE (presets->load (1));
    // Descriptions come newest first.
    EXPECT_EQ (undo.getUndoDescriptions(), juce::StringArray ({ "load Cold", "load Warm" }));
    EXPECT_FLOAT_EQ (valueOf (processor, "slot.0.mix"), 75.0f);
    EXPECT_EQ (presets->currentPresetName(), "Cold");

    struct Step { bool undo; float mix; int index; const char* name; };
    // After loading Warm and then Cold, two undos lead back through 25 to the starting value of
    // 50, and two redos lead forward to 75. The current index and name must move along with the
    // values, down to -1 and "Init" before the first load.
    const Step steps[] { { true, 25.0f, 0, "Warm" }, { true, 50.0f, -1, "Init" },
                         { false, 25.0f, 0, "Warm" }, { false, 75.0f, 1, "Cold" } };
    for (const auto& s : steps)
    {
        ASSERT_TRUE (s.undo ? undo.undo() : undo.redo());
        EXPECT_FLOAT_EQ (valueOf (processor, "slot.0.mix"), s.mix);
        EXPECT_EQ (presets->getCurrentIndex(), s.index);
        EXPECT_EQ (presets->currentPresetName(), s.name);
    }

    // With four presets, -1 and 4 lie just outside the list. A refused load adds no undo step.
    EXPECT_FALSE (presets->load (-1));
    EXPECT_FALSE (presets->load (4));
    EXPECT_EQ (undo.getUndoDescriptions().size(), 2);
}

TEST_F (PresetLoading, MasterLockHoldsOnTheFirstLoadAndUndoRedoLeaveTheSwitches)
{
    processor.masterLocked = true;
    setValue (processor, "output_gain", 3.0f);

    // Warm asks for a gain of -6, but the lock keeps 3, while the mix and the bypass switch do
    // arrive from the preset.
    ASSERT_TRUE (presets->load (0));
    EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "slot.0.mix"), 25.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "bypass"), 1.0f);

    ASSERT_TRUE (presets->load (1));
    EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), 3.0f);

    // Unlocking before the undo shows that undo and redo restore the recorded result and do not
    // apply the preset afresh under the current lock. Bypass was 1 after Warm loaded and is set to
    // 0 here; it has to stay 0 through both steps.
    processor.masterLocked = false;
    setValue (processor, "bypass", 0.0f);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (valueOf (processor, "slot.0.mix"), 25.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "bypass"), 0.0f);
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), 3.0f);   // the recorded result, not the preset's 6
    EXPECT_FLOAT_EQ (valueOf (processor, "bypass"), 0.0f);

    // Without the lock the preset's master values arrive.
    ASSERT_TRUE (presets->load (0));
    EXPECT_FLOAT_EQ (valueOf (processor, "output_gain"), -6.0f);
}

TEST_F (PresetLoading, InitLoadsAreSeparateStepsAndShowInit)
{
    ASSERT_TRUE (presets->load (2));
    // Loading the initial state twice changes nothing the second time, yet it must give two steps
    // that are not merged. Two undos are therefore needed to get back to Grey.
    ASSERT_TRUE (presets->loadInit());
    ASSERT_TRUE (presets->loadInit());
    EXPECT_EQ (processor.undoManager.getUndoDescriptions(), juce::StringArray ({ "load Init", "load Init", "load Grey" }));
    EXPECT_EQ (presets->getCurrentIndex(), -1);
    EXPECT_EQ (presets->currentPresetName(), "Init");
    for (int slot = 0; slot < numSlots; ++slot)
        EXPECT_FLOAT_EQ (valueOf (processor, slotPrefix (slot) + "type"), 0.0f) << slot;
    ASSERT_TRUE (processor.undoManager.undo());
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (presets->currentPresetName(), "Grey");
}

TEST_F (PresetLoading, NextPreviousAndRandomStepThroughTheList)
{
    struct Case { int current; bool next; int expected; };
    // The list wraps round at both ends: from 0 back to 3 and from 3 on to 0. With nothing
    // current, next starts at 0 and previous at 3.
    const Case cases[] { { -1, false, 3 }, { -1, true, 0 }, { 0, false, 3 }, { 3, true, 0 }, { 2, false, 1 }, { 1, true, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + (c.next ? " next" : " previous"));
        if (c.current < 0)
            ASSERT_TRUE (presets->loadInit());
        else
            ASSERT_TRUE (presets->load (c.current));
        ASSERT_TRUE (c.next ? presets->loadNext() : presets->loadPrevious());
        EXPECT_EQ (presets->getCurrentIndex(), c.expected);
    }

    // A random load must never pick the preset that is already current. One round could pass by
    // luck, so it is repeated.
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (presets->loadRandom());
        const int current = presets->getCurrentIndex();
        ASSERT_TRUE (presets->loadRandom());
        EXPECT_NE (presets->getCurrentIndex(), current);
    }

    // With two presets, leaving out the current one leaves a single choice, so a random load from
    // index 0 must always give 1.
    const auto two = makeArchive ({ { "a/b/One.lumvar", presetText ("One", "a/b") }, { "a/b/Two.lumvar", presetText ("Two", "a/b") } });
    PresetManager pair (processor, processor.stateTree, dataFolder, bytesOf (two));
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (pair.load (0));
        ASSERT_TRUE (pair.loadRandom());
        EXPECT_EQ (pair.getCurrentIndex(), 1);
    }

    PresetManager empty (processor, processor.stateTree, root.getChildFile ("nothing"), {});
    EXPECT_FALSE (empty.loadNext());
    EXPECT_FALSE (empty.loadPrevious());
    EXPECT_FALSE (empty.loadRandom());
}

TEST_F (PresetLoading, ALoadTheUndoManagerRefusesIsReportedAsFailed)
{
    // Performs nothing itself and calls load from within its undo. The JUCE UndoManager refuses
    // new actions while it is undoing, and that refusal has to come back through the return value
    // of load.
    struct LoadDuringUndo : juce::UndoableAction
    {
        LoadDuringUndo (PresetManager& m, bool& r) : manager (m), result (r) {}
        bool perform() override { return true; }
        bool undo() override
        {
            result = manager.load (0);
            return true;
        }
        PresetManager& manager;
        bool& result;
    };

    // Starts as true, so a false afterwards can only have been written by the load inside the
    // undo.
    bool result = true;
    processor.undoManager.beginNewTransaction ("probe");
    processor.undoManager.perform (new LoadDuringUndo (*presets, result));
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FALSE (result);
    // The refused load must leave no trace: nothing becomes current, and the mix keeps its
    // starting value of 50 rather than Warm's 25.
    EXPECT_EQ (presets->getCurrentIndex(), -1);
    EXPECT_FLOAT_EQ (valueOf (processor, "slot.0.mix"), 50.0f);
}

//==============================================================================
TEST_F (PresetLibrary, ProgramQueriesFromAnotherThreadStaySafeDuringRescans)
{
    // Every name begins with P, so the reading thread can tell a valid answer by its first letter,
    // whichever preset it happens to hit.
    for (int i = 0; i < 40; ++i)
        writePreset ("P" + juce::String (i) + ".lumvar", presetText ("P" + juce::String (i), ""));
    auto presets = makeManager();

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, wrong { 0 };
    std::thread host ([&]
    {
        while (! stop.load())
        {
            const int n = presets->size();
            // Runs from one before the list to one past its end. The size may also be outdated by
            // the time nameAt is called, because the other thread can empty the list in between;
            // "Init" is then a correct answer.
            for (int i = -1; i <= n; ++i)
            {
                const auto name = presets->nameAt (i);
                // Counts wrong answers in an atomic instead of asserting on this thread; the test
                // checks the total after the join.
                if (name != "Init" && ! name.startsWith ("P"))
                    ++wrong;
                juce::ignoreUnused (presets->getCurrentIndex());
                ++reads;
            }
        }
    });
    // The list goes from 40 entries to none and back to 40 in each round, so reads meet it in
    // different states. The scan after the drop must not add entries twice, which the final size
    // of 40 confirms.
    for (int i = 0; i < 30; ++i)
    {
        presets->rescanUserPresets();
        presets->dropUserPresets();
        presets->scanUserPresets();
    }
    stop = true;
    // The thread uses the manager and the counters by reference, so it has to finish before they
    // are checked or destroyed.
    host.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (presets->size(), 40);
}
