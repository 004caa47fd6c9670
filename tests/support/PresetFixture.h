/*
 * Builds preset texts, zip archives and a throwaway preset library on disk, for tests that need a
 * real PresetManager. Text from presetDocument goes two ways: setFactory packs it into an archive
 * in memory, and writeUser saves it as a file in the user folder. makeManager then hands both
 * places to a manager, so setFactory comes before it. The folder object owns the archive and the
 * directory, and has to outlive the managers made from it.
 */
#pragma once

#include "processor/LumvarAudioProcessor.h"
#include "processor/PresetManager.h"

#include <juce_core/juce_core.h>

#include <span>
#include <vector>

namespace lumvar::test
{
/** A preset document holding a small state, with one value to tell presets apart. */
inline juce::String presetDocument (const juce::String& name, const juce::String& category, double mix = 0.0)
{
    juce::ValueTree state ("LumvarState");
    state.setProperty ("stateVersion", LumvarAudioProcessor::stateVersion, nullptr);
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "slot.0.mix", nullptr);
    param.setProperty ("value", mix, nullptr);
    state.appendChild (param, nullptr);
    return PresetManager::makePresetTree (name, category, state).createXml()->toString();
}

struct ZipItem
{
    juce::String path;
    juce::String text;
};

inline juce::MemoryBlock zipOf (const std::vector<ZipItem>& items, int level = 0)
{
    juce::ZipFile::Builder builder;
    for (const auto& item : items)
        builder.addEntry (new juce::MemoryInputStream (item.text.toRawUTF8(), item.text.getNumBytesAsUTF8(), true), level,
                          item.path, juce::Time::getCurrentTime());
    juce::MemoryBlock block;
    {
        // Destroying the stream trims the block to the bytes written, so it has to end before the
        // block is returned.
        juce::MemoryOutputStream out (block, false);
        builder.writeToStream (out, nullptr);
    }
    return block;
}

inline juce::StringArray zipPaths (const juce::MemoryBlock& block)
{
    // The stream reads block in place and the zip refers to the stream, so the stream is declared
    // first and outlives it.
    juce::MemoryInputStream in (block, false);
    juce::ZipFile zip (in);
    juce::StringArray paths;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        paths.add (zip.getEntry (i)->filename);
    return paths;
}

/** A library of its own in a fresh temporary folder: a factory archive given as name and category pairs, user
    presets written as files, and the manager reading both. */
class PresetLibraryFolder
{
public:
    PresetLibraryFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("lumvara-presets-" + juce::Uuid().toString()))
    {
        // Creates root as well; the user folder appears only with the first writeUser.
        dataFolder().createDirectory();
    }

    ~PresetLibraryFolder() { root.deleteRecursively(); }

    juce::File dataFolder() const { return root.getChildFile ("appdata"); }
    juce::File userFolder() const { return dataFolder().getChildFile ("Lumvara").getChildFile ("Presets"); }

    void setFactory (const std::vector<std::pair<juce::String, juce::String>>& namesAndCategories)
    {
        std::vector<ZipItem> items;
        int n = 0;
        // Braced initialisers run left to right, so n has already grown when the mix is computed:
        // the first preset is f0.lumvar with mix 11, the second f1.lumvar with 12.
        for (const auto& [name, category] : namesAndCategories)
            items.push_back ({ "f" + juce::String (n++) + ".lumvar", presetDocument (name, category, 10.0 + n) });
        archive = zipOf (items, 9);
    }

    void writeUser (const juce::String& relativePath, const juce::String& name, const juce::String& category, double mix = 0.0)
    {
        const auto file = userFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (presetDocument (name, category, mix));
    }

    std::unique_ptr<PresetManager> makeManager (LumvarAudioProcessor& processor) const
    {
        // The span views archive in place, and a later setFactory would replace the memory it
        // points to.
        return std::make_unique<PresetManager> (processor, processor.stateTree, dataFolder(),
                                                std::span<const char> (static_cast<const char*> (archive.getData()),
                                                                       archive.getSize()));
    }

    juce::File root;
    juce::MemoryBlock archive;
};
} // namespace lumvar::test
