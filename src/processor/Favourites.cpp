/*
 * Keeps the favourite presets as a list of keys in memory, mirrored to a text file with one key
 * per line and rewritten after each change.
 */
#include "processor/PresetManager.h"

namespace lumvar
{
juce::File PresetManager::favouritesFile() const
{
    const auto folder = presetFolderPath();
    // With no preset folder, loading leaves the list empty and saving writes nothing.
    if (folder.getFullPathName().isEmpty())
        return {};
    return folder.getParentDirectory().getChildFile ("Favourites.txt");
}

void PresetManager::loadFavourites()
{
    favourites.clear();
    const auto file = favouritesFile();
    if (! file.existsAsFile())
        return;
    favourites.addLines (file.loadFileAsString());
    // An empty list is saved as a lone newline, whose blank line must not become a key.
    favourites.removeEmptyStrings (true);
}

void PresetManager::saveFavourites() const
{
    const auto file = favouritesFile();
    if (file.getFullPathName().isEmpty())
        return;
    writeTextFile (file, favourites.joinIntoString ("\n") + "\n");
}

bool PresetManager::isFavourite (int index) const
{
    const auto* entry = presetAt (index);
    return entry != nullptr && favourites.contains (keyOf (*entry));
}

void PresetManager::setFavourite (int index, bool on)
{
    const auto* entry = presetAt (index);
    // Skipping an unchanged state prevents duplicate keys and needless writes.
    if (entry == nullptr || isFavourite (index) == on)
        return;
    const auto key = keyOf (*entry);
    if (on)
        favourites.add (key);
    else
        favourites.removeString (key);
    saveFavourites();
}
} // namespace lumvar
