/*
 * Builds one list of presets from an archive and a folder tree, and loads its entries into the
 * processor as undoable steps. The constructor takes the Init state, scans the archive, then the
 * folder, and publishes a snapshot of the names; a list change needs a new snapshot, because size
 * and nameAt read that instead of the list. The load calls end in loadState, which hands a
 * LoadAction to the undo manager, and undo and redo go back through restore and setShown. The
 * shown preset is either an index into the list or, at -1, a bare name.
 */
#include "processor/PresetManager.h"

#include "processor/PresetFormat.h"

#include "processor/LumvarAudioProcessor.h"
#include "core/ParameterIds.h"

#include <filesystem>
#include <set>

namespace lumvar
{
namespace
{
using namespace presetFormat;

std::filesystem::path nativePath (const juce::File& file)
{
   #if JUCE_WINDOWS
    // The wide form keeps characters that a narrow path string on Windows would lose to the active
    // code page.
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toStdString());
   #endif
}

/** Marks a folder as entered by its resolved path; false when it was entered before (a link back up the tree)
    or cannot be resolved. */
bool enterFolder (const juce::File& folder, std::set<std::filesystem::path>& entered)
{
    std::error_code error;
    // The error_code overload reports a missing or unreadable folder through error instead of
    // throwing.
    const auto resolved = std::filesystem::canonical (nativePath (folder), error);
    return ! error && entered.insert (resolved).second;
}

/** What one folder walk may still do: folders it entered, how deep it may go, how many items it may look at. */
struct Walk
{
    std::set<std::filesystem::path> entered;
    // Depth is given back when a folder is left; the item budget is not, so it bounds the walk as
    // a whole.
    int depthLeft = PresetManager::maxScanDepth;
    int itemsLeft = PresetManager::maxScanItems;
};

/** Visits every file and folder below folder, hidden ones included, in the order the folder search yields them,
    each folder's content right after the folder itself. Links are followed, but no folder is entered twice, so
    the walk ends even when links form a cycle; a tree deeper or larger than the walk's bounds is cut there. */
template <typename Visit>
void walkFolder (const juce::File& folder, Walk& walk, Visit& visit)
{
    // The iterator itself does not recurse: subfolders are entered by hand below, so that
    // enterFolder can refuse a repeat.
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // The budget is shared by the nested calls, so once it is spent the enclosing levels stop
        // at their next item too.
        if (walk.itemsLeft <= 0)
            return;
        --walk.itemsLeft;
        const auto file = item.getFile();
        if (! item.isDirectory())
            visit (file, false);
        else if (walk.depthLeft > 0 && enterFolder (file, walk.entered))
        {
            visit (file, true);
            --walk.depthLeft;
            walkFolder (file, walk, visit);
            ++walk.depthLeft;
        }
    }
}

void copyFolderContent (const juce::File& source, const juce::File& target)
{
    Walk walk;
    // The starting folder is marked as well, so a link inside it that points back to it is not
    // entered.
    if (! enterFolder (source, walk.entered))
        return;
    auto copy = [&] (const juce::File& file, bool isFolder)
    {
        // The walk reports a folder before its content, so the destination folder is created
        // before the files that go into it.
        const auto destination = target.getChildFile (file.getRelativePathFrom (source));
        if (isFolder)
            destination.createDirectory();
        else
            file.copyFileTo (destination);
    };
    walkFolder (source, walk, copy);
}

bool isPresetFileName (const juce::String& fileName)
{
    // Where file names ignore case, "Lead.LUMVAR" counts as a preset file too.
    return fileName.matchesWildcard ("*" + presetExtension, ! juce::File::areFileNamesCaseSensitive());
}

bool isRootOrUnknown (const juce::File& folder)
{
    return folder.getFullPathName().isEmpty() || folder.isRoot();
}
} // namespace

// Programs that embed the factory archive link a definition of their own, which takes the place of this one.
__attribute__ ((weak)) std::span<const char> factoryArchiveData() { return {}; }

//==============================================================================
PresetManager::PresetManager (LumvarAudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                              juce::File applicationData, std::span<const char> archive)
    : processor (owner), hostTree (tree), dataFolder (std::move (applicationData)), factoryArchive (archive)
{
    juce::ignoreUnused (hostTree);

    initState = processor.copyStateTree();
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto typeId = slotPrefix (slot) + "type";
        // A ValueTree is a handle to shared data, so setting the property on child changes
        // initState itself.
        for (auto child : initState)
            if (child.getProperty ("id").toString() == typeId)
            {
                child.setProperty ("value", 0, nullptr);
                break;
            }
    }
    if (initState.isValid())
        initState.setProperty ("stateVersion", LumvarAudioProcessor::stateVersion, nullptr);

    // Factory entries go in first, so they lead the list; dropUserPresets relies on that to keep a
    // current factory index right.
    scanFactoryPresets();
    scanUserPresets();
    loadFavourites();
    shownName = "Init";
    // Both scans can return before they publish, so this makes sure a snapshot exists even for an
    // empty list.
    publishNames();
}

juce::File PresetManager::applicationDataFolder()
{
    // Without a home directory the system's answer is a folder at the filesystem root (on Linux "~/.config"
    // turns into "/.config"); that is no per-user folder, so none is used.
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A folder such as "/.config" is not a root itself, so it is the test on the home directory
    // that rejects it.
    if (isRootOrUnknown (folder) || isRootOrUnknown (home))
        return {};
    return folder;
}

juce::File PresetManager::userPresetFolder (const juce::File& dataFolder)
{
    if (isRootOrUnknown (dataFolder))
        return {};
    const auto candidate = dataFolder.getChildFile ("Lumvara").getChildFile ("Presets");
    // The legacy copy is tied to the folder's absence: once it exists, even empty, nothing is
    // copied, so presets deleted there do not come back.
    if (! candidate.exists())
    {
        candidate.createDirectory();
        const auto legacy = dataFolder.getChildFile ("Lumvar").getChildFile ("Presets");
        if (legacy.isDirectory() && candidate.isDirectory())
            copyFolderContent (legacy, candidate);
    }
    return candidate;
}

juce::File PresetManager::presetFolderPath() const
{
    if (isRootOrUnknown (dataFolder))
        return {};
    // The same path as in userPresetFolder, but without creating or copying anything. The two must
    // agree, since user keys are relative to this path.
    return dataFolder.getChildFile ("Lumvara").getChildFile ("Presets");
}

//==============================================================================
void PresetManager::scanFactoryPresets()
{
    if (factoryArchive.empty())
        return;
    // The stream reads the archive bytes in place, and the ZipFile keeps a reference to the
    // stream, so the stream is declared first and destroyed last.
    juce::MemoryInputStream bytes (factoryArchive.data(), factoryArchive.size(), false);
    juce::ZipFile archive (bytes);
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        if (entry == nullptr || ! entry->filename.endsWith (presetExtension))
            continue;
        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));
        if (stream == nullptr)
            continue;
        // The limit is 8 << 20 = 8388608 bytes; an entry that declares more is passed over before
        // its text is read.
        if (entry->uncompressedSize > (juce::int64) maxDocumentBytes)
            continue;
        auto document = readDocument (stream->readEntireStreamAsString());
        if (! document)
            continue;
        presetList.push_back ({ document.root.getProperty (nameProperty).toString(),
                                document.root.getProperty (categoryProperty).toString(),
                                std::move (document.state), true, {} });
    }
    publishNames();
}

// Appends to the list without clearing it, so a second scan needs dropUserPresets first, as in
// rescanUserPresets; otherwise the user entries would appear twice.
void PresetManager::scanUserPresets()
{
    // Reset ahead of the early returns, so a scan that finds no folder does not report the
    // previous scan's count.
    unreadUserFiles = 0;
    const auto folder = userPresetFolder (dataFolder);
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    Walk walk;
    if (! enterFolder (folder, walk.entered))
        return;
    auto read = [this] (const juce::File& file, bool isFolder)
    {
        if (isFolder || ! isPresetFileName (file.getFileName()))
            return;
        // A file that is not a preset, or one the bounded reader refuses, is passed over and counted.
        auto document = readDocumentFile (file);
        if (! document)
        {
            ++unreadUserFiles;
            return;
        }
        const auto& root = document.root;
        // A document without a name property takes its file's name. The category gets a "User/"
        // prefix: "Bass" is held as "User/Bass", and a missing one as "User/", which
        // stripUserPrefix turns back into an empty string.
        presetList.push_back ({ root.hasProperty (nameProperty) ? root.getProperty (nameProperty).toString()
                                                                : file.getFileNameWithoutExtension(),
                                "User/" + root.getProperty (categoryProperty).toString(),
                                std::move (document.state), false, file });
    };
    walkFolder (folder, walk, read);
    publishNames();
}

void PresetManager::dropUserPresets()
{
    presetList.erase (std::remove_if (presetList.begin(), presetList.end(), [] (const Preset& p) { return ! p.factory; }),
                      presetList.end());
    // With the factory entries in front, an index still below the new size means the same factory
    // preset; a larger one pointed at a dropped entry.
    if (currentIndex.load() >= (int) presetList.size())
        currentIndex = -1;
    publishNames();
}

void PresetManager::rescanUserPresets()
{
    // Key and name are read before the drop, which can reset the current index and remove the
    // entry they come from.
    const auto key = currentPresetKey();
    const auto name = currentPresetName();
    dropUserPresets();
    scanUserPresets();
    // An empty key means no list entry was current, so the shown name, such as "Init", stays as it
    // is.
    if (key.isNotEmpty())
        setShown (key, name);
}

//==============================================================================
juce::String PresetManager::keyOf (const Preset& entry) const
{
    if (entry.factory)
        return "factory:" + entry.category + "/" + entry.name;
    // User presets are told apart by path, so equal names in different folders keep different
    // keys. A file Bass/Sub.lumvar gives "user:Bass/Sub.lumvar" on Windows as well, because
    // backslashes are replaced.
    return "user:" + entry.file.getRelativePathFrom (presetFolderPath()).replaceCharacter ('\\', '/');
}

juce::String PresetManager::currentPresetKey() const
{
    if (const auto* entry = presetAt (currentIndex.load()))
        return keyOf (*entry);
    return {};
}

juce::String PresetManager::currentPresetName() const
{
    if (const auto* entry = presetAt (currentIndex.load()))
        return entry->name;
    return shownName;
}

// Finds the preset to show by its key, then by its name, and otherwise shows the bare name with no
// current index. Indices are not kept across rescans, since positions can shift.
void PresetManager::setShown (const juce::String& key, const juce::String& name)
{
    // The name is cleared because currentPresetName uses it just when no entry is current.
    shownName.clear();
    if (key.isNotEmpty())
        for (int i = 0; i < (int) presetList.size(); ++i)
            if (keyOf (presetList[(size_t) i]) == key)
            {
                currentIndex = i;
                return;
            }

    currentIndex = -1;
    if (name.isNotEmpty())
    {
        int found = -1, count = 0;
        for (int i = 0; i < (int) presetList.size(); ++i)
            if (presetList[(size_t) i].name == name)
            {
                found = i;
                ++count;
            }
        // A name is accepted only if it is unique: with two entries called "Pad" it cannot tell
        // which was meant, so the index stays -1.
        if (count == 1)
        {
            currentIndex = found;
            return;
        }
    }
    shownName = name;
}

const PresetManager::Preset* PresetManager::presetAt (int index) const
{
    if (index < 0 || index >= (int) presetList.size())
        return nullptr;
    return &presetList[(size_t) index];
}

std::vector<int> PresetManager::presetsInCategory (const juce::String& subCategory) const
{
    std::vector<int> indices;
    for (int i = 0; i < (int) presetList.size(); ++i)
    {
        const auto& entry = presetList[(size_t) i];
        // An empty subCategory selects the user presets of every category.
        if (! entry.factory && (subCategory.isEmpty() || stripUserPrefix (entry) == subCategory))
            indices.push_back (i);
    }
    return indices;
}

juce::String PresetManager::stripUserPrefix (const Preset& entry)
{
    // 5 is the length of "User/". A category without that prefix gives an empty string.
    if (entry.category.startsWith ("User/"))
        return entry.category.substring (5);
    return {};
}

juce::StringArray PresetManager::factoryCategories() const
{
    juce::StringArray categories;
    for (const auto& entry : presetList)
        if (entry.factory && entry.category.isNotEmpty())
            categories.addIfNotAlreadyThere (entry.category);
    // Natural order compares numbers by value, so "Bass 2" comes before "Bass 10".
    categories.sortNatural();
    return categories;
}

juce::StringArray PresetManager::userCategories() const
{
    juce::StringArray categories;
    for (const auto& entry : presetList)
        if (! entry.factory)
            if (const auto sub = stripUserPrefix (entry); sub.trim().isNotEmpty())
                categories.addIfNotAlreadyThere (sub);
    categories.sortNatural();
    return categories;
}

//==============================================================================
void PresetManager::append (Preset entry)
{
    presetList.push_back (std::move (entry));
    publishNames();
}

void PresetManager::publishNames()
{
    // The new list is built before the lock is taken, so a thread waiting in names() spins for no
    // longer than a pointer exchange.
    auto fresh = std::make_shared<NameList>();
    fresh->reserve (presetList.size());
    for (const auto& entry : presetList)
        fresh->push_back (entry.name);

    // Declared outside the locked block, so that if this was the last reference, the old strings
    // are freed after the lock is released.
    std::shared_ptr<const NameList> old;
    {
        const juce::SpinLock::ScopedLockType lock (namesLock);
        old = std::exchange (publishedNames, std::move (fresh));
    }
}

std::shared_ptr<const PresetManager::NameList> PresetManager::names() const
{
    const juce::SpinLock::ScopedLockType lock (namesLock);
    // The returned copy shares ownership, so the caller's list stays alive and unchanged while a
    // newer one is published.
    return publishedNames;
}

int PresetManager::size() const
{
    const auto list = names();
    return list != nullptr ? (int) list->size() : 0;
}

juce::String PresetManager::nameAt (int index) const
{
    const auto list = names();
    // A caller's size() and nameAt() may see different snapshots, so an index that was valid a
    // moment ago can be out of range here.
    if (list == nullptr || index < 0 || index >= (int) list->size())
        return "Init";
    return (*list)[(size_t) index];
}

//==============================================================================
PresetManager::LoadAction::LoadAction (PresetManager& manager, Shown before, juce::ValueTree state, int entryIndex,
                                       juce::String nameToShow)
    : owner (&manager), previous (std::move (before)), newState (std::move (state)), index (entryIndex),
      shownName (std::move (nameToShow))
{
}

bool PresetManager::LoadAction::perform()
{
    // The first perform empties newState, so an invalid state marks a redo. It returns to what
    // undo stored in next and finds the preset by key, because the saved index may be out of date
    // by then.
    if (! newState.isValid())
    {
        owner->restore (next);
        return true;
    }
    auto& proc = owner->processor;
    // The action's state is its own copy and is dropped right after: it is applied in place.
    proc.runWhileLoading ([&] { proc.loadPresetState (newState, true); });
    newState = {};
    owner->currentIndex = index;
    owner->shownName = shownName;
    return true;
}

bool PresetManager::LoadAction::undo()
{
    // What a redo returns to is taken here rather than at the load, so a load does not pay for a second capture:
    // with every later step already undone, the state as it stands is the load's own result.
    next = { removeMasterSwitches (owner->processor.captureState()), owner->currentPresetKey(), owner->currentPresetName() };
    // Runs after next is filled, since it replaces the state and the shown preset that next
    // records.
    owner->restore (previous);
    return true;
}

bool PresetManager::loadState (const juce::ValueTree& state, const juce::String& name, int index,
                               const juce::String& nameToShow)
{
    if (! LumvarAudioProcessor::isStateTree (state))
        return false;
    auto& undoManager = processor.undoManager;
    bool loaded = false;
    // The undo manager refuses new actions while it undoes or redoes one; asking would also trip its assertion.
    if (! undoManager.isPerformingUndoRedo())
    {
        // Captured before the action is performed, as this is what undo goes back to.
        Shown before { removeMasterSwitches (processor.captureState()), currentPresetKey(), currentPresetName() };
        // A new transaction keeps this load from merging with earlier edits into one undo step.
        undoManager.beginNewTransaction ("load " + name);
        // The undo manager takes ownership of the action and performs it at once. The state is
        // copied because performing it may change it, and the list entry must stay reusable.
        loaded = undoManager.perform (new LoadAction (*this, std::move (before), state.createCopy(), index, nameToShow));
    }
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
    return loaded;
}

bool PresetManager::load (int index)
{
    const auto* entry = presetAt (index);
    if (entry == nullptr)
        return false;
    // The name to show is empty because the list entry at index supplies it.
    return loadState (entry->state, entry->name, index, {});
}

bool PresetManager::loadInit() { return loadState (initState, "Init", -1, "Init"); }

bool PresetManager::loadNext()
{
    const int n = (int) presetList.size();
    if (n == 0)
        return false;
    // With nothing current, -1 + 1 starts at the first entry; after the last one it wraps, as (4 +
    // 1) % 5 = 0.
    return load ((currentIndex.load() + 1) % n);
}

bool PresetManager::loadPrevious()
{
    const int n = (int) presetList.size();
    if (n == 0)
        return false;
    // With nothing current, stepping back starts from the end of the list.
    const int c = currentIndex.load();
    // Adding n keeps the remainder from going negative: for 5 entries, index 0 gives 4. Without
    // its own case, -1 would give (-1 + 4) % 5 = 3 and miss the last entry.
    return load (c < 0 ? n - 1 : (c + n - 1) % n);
}

bool PresetManager::loadRandom()
{
    const int n = (int) presetList.size();
    if (n == 0)
        return false;
    // With one entry that is already current, the draw below would have an empty range.
    if (n == 1)
        return load (0);
    const int c = currentIndex.load();
    // Draws among the other entries and steps over the current one, so it is not repeated and the
    // rest are equally likely. With n = 5 and c = 2, draws 0, 1, 2, 3 become 0, 1, 3, 4.
    int r = juce::Random::getSystemRandom().nextInt (c >= 0 ? n - 1 : n);
    if (c >= 0 && r >= c)
        ++r;
    return load (r);
}

void PresetManager::restore (const Shown& shown)
{
    processor.runWhileLoading ([&] { processor.applyState (shown.state); });
    setShown (shown.key, shown.name);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

// Changes the caller's tree and returns the same one, since a ValueTree passed by value still
// refers to the shared data.
juce::ValueTree PresetManager::removeMasterSwitches (juce::ValueTree state)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id");
    static const juce::String bypassId ("bypass"), soloId ("master.bass.solo");
    // Compared in place: a state holds ten thousand entries, and this runs twice on every load.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (! child.hasType (paramType))
            continue;
        const auto* id = child.getPropertyPointer (idProperty);
        if (id == nullptr || ! id->isString())
            continue;
        if (const auto text = id->toString(); text == bypassId || text == soloId)
            state.removeChild (i, nullptr);
    }
    return state;
}
} // namespace lumvar
