#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <span>
#include <vector>

namespace lumvar
{
class LumvarAudioProcessor;

/** The factory preset archive built into the program; empty while none is embedded. The bytes live for the
    whole run, so the library reads them in place. */
std::span<const char> factoryArchiveData();

/** The processor's preset library: factory archive, user preset folder, Init preset, favourites, preset files,
    import and export, and undoable loading. Message thread, except the program queries marked thread-safe. */
class PresetManager
{
public:
    struct Preset
    {
        juce::String name;
        juce::String category;
        juce::ValueTree state;
        bool factory = false;
        juce::File file;
    };

    /** What a load shows: a whole state without the bypass and bass-solo switches, and its preset. */
    struct Shown
    {
        juce::ValueTree state;
        juce::String key;
        juce::String name;
    };

    struct ImportResult
    {
        int imported = 0;
        int skipped = 0;
        int failed = 0;
    };

    struct ImportContext
    {
        ImportResult result;
        juce::File folder;
        juce::int64 bytesRead = 0;   // uncompressed bytes taken from an archive so far
    };

    class LoadAction : public juce::UndoableAction
    {
    public:
        LoadAction (PresetManager& owner, Shown previous, juce::ValueTree newState, int index, juce::String shownName);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override { return 1000; }

        PresetManager* owner;
        Shown previous;
        Shown next;
        juce::ValueTree newState;   // valid until the first perform
        int index;
        juce::String shownName;
    };

    // A full preset is about 0.6 MB. Larger imported documents and archive entries fail unread, whatever an
    // archive's header claims; one archive gives out at most the total, so a small file cannot unpack into
    // gigabytes of memory or disk. Larger files and archives of more entries are refused before any is read.
    static constexpr juce::int64 maxImportEntryBytes = 4 * 1024 * 1024;
    static constexpr juce::int64 maxImportTotalBytes = 256 * 1024 * 1024;
    static constexpr juce::int64 maxImportFileBytes = 64 * 1024 * 1024;
    static constexpr int maxImportEntries = 10000;
    // The user folder walk: how deep it goes and how many files and folders it looks at in all.
    static constexpr int maxScanDepth = 16;
    static constexpr int maxScanItems = 20000;

    /** dataFolder is the per-user application-data folder that holds "Lumvara"; an empty one means none is
        known, so nothing is created or written. The archive bytes must outlive the manager. */
    PresetManager (LumvarAudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                   juce::File dataFolder = applicationDataFolder(),
                   std::span<const char> factoryArchive = factoryArchiveData());

    /** The per-user application-data folder, or an empty file when the system cannot say where it is. */
    static juce::File applicationDataFolder();
    /** dataFolder/Lumvara/Presets, created (with a copy of the legacy folder) while it is missing; empty when
        dataFolder is. */
    static juce::File userPresetFolder (const juce::File& dataFolder = applicationDataFolder());

    //==============================================================================
    // The list
    void scanFactoryPresets();
    void scanUserPresets();
    /** Preset files of the last user scan that were passed over: unreadable, refused by the reader, or no preset. */
    int unreadUserPresetFiles() const { return unreadUserFiles; }
    void dropUserPresets();
    /** The browser's refresh: user entries read anew, the current preset found again by its key. */
    void rescanUserPresets();

    juce::String keyOf (const Preset& entry) const;
    juce::String currentPresetKey() const;
    juce::String currentPresetName() const;
    void setShown (const juce::String& key, const juce::String& name);

    const Preset* presetAt (int index) const;
    std::vector<int> presetsInCategory (const juce::String& subCategory) const;
    static juce::String stripUserPrefix (const Preset& entry);
    juce::StringArray factoryCategories() const;
    juce::StringArray userCategories() const;
    const juce::ValueTree& getInitState() const { return initState; }

    // Program queries: safe from any thread.
    int size() const;
    int getCurrentIndex() const { return currentIndex.load(); }
    /** The entry's name, or "Init" for an index outside the list. */
    juce::String nameAt (int index) const;

    //==============================================================================
    // Preset files
    static juce::ValueTree makePresetTree (const juce::String& name, const juce::String& category, juce::ValueTree state);
    bool saveUserPreset (const juce::String& name, const juce::String& category);
    bool overwriteUserPreset (int index, const juce::String& category);
    int findByName (const juce::String& name) const;
    juce::String uniqueName (const juce::String& name) const;
    ImportResult importPresets (const void* data, size_t numBytes);
    void importPresetFile (ImportContext& context, const juce::String& text);
    static juce::String presetFileText (const Preset& entry);
    /** A category as stored: split at either slash, parts trimmed, "." and ".." and leading dots dropped,
        so no part can climb out of a folder or hide itself; rejoined with "/". */
    static juce::String cleanCategory (const juce::String& category);
    /** A name or folder part made a legal, visible file name; empty when nothing of it remains. */
    static juce::String legalPart (const juce::String& part);
    /** The file name (without extension) a preset of that name is written under; never empty or hidden. */
    static juce::String fileStemFor (const juce::String& name);
    juce::MemoryBlock exportUserPresets (const std::vector<int>& indices) const;

    //==============================================================================
    // Favourites
    juce::File favouritesFile() const;
    void loadFavourites();
    void saveFavourites() const;
    bool isFavourite (int index) const;
    void setFavourite (int index, bool on);
    const juce::StringArray& getFavourites() const { return favourites; }

    //==============================================================================
    // Loading; each load is one undo step. False when nothing was loaded.
    bool loadState (const juce::ValueTree& state, const juce::String& name, int index, const juce::String& shownName);
    bool load (int index);
    bool loadInit();
    bool loadNext();
    bool loadPrevious();
    bool loadRandom();
    void restore (const Shown& shown);
    static juce::ValueTree removeMasterSwitches (juce::ValueTree state);

private:
    using NameList = std::vector<juce::String>;

    juce::File presetFolderPath() const;
    /** The free file for a new preset of that name directly in folder, or an empty file. */
    static juce::File targetFileFor (const juce::File& folder, const juce::String& name);
    /** Writes through a hidden temporary file beside the target with CR LF line ends; true once it replaced
        the target. */
    static bool writeTextFile (const juce::File& target, const juce::String& text);
    void append (Preset entry);
    void publishNames();
    std::shared_ptr<const NameList> names() const;

    LumvarAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& hostTree;
    juce::File dataFolder;
    std::span<const char> factoryArchive;

    std::vector<Preset> presetList;
    int unreadUserFiles = 0;
    juce::ValueTree initState;
    std::atomic<int> currentIndex { -1 };
    juce::String shownName;
    juce::StringArray favourites;

    // The names the host reads from its own threads; replaced whole whenever the list changes.
    mutable juce::SpinLock namesLock;
    std::shared_ptr<const NameList> publishedNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace lumvar
