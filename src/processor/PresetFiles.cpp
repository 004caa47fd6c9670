/*
 * Saves, imports and exports user presets as XML documents, one preset to a file, with several
 * packed into a zip archive. Saving captures the processor's state, wraps it in a preset tree and
 * writes the file before the list in memory changes, so a failed write leaves the list alone.
 * Importing takes bytes as a single document or as an archive read entry by entry under size
 * limits, and both routes end in importPresetFile. Names and categories can hold any text, so they
 * pass through the cleaning helpers before they become part of a path.
 */
#include "processor/PresetManager.h"

#include "processor/PresetFormat.h"

#include "processor/LumvarAudioProcessor.h"

#include <set>

namespace lumvar
{
namespace
{
using namespace presetFormat;

/** Names are written one per line into the favourites file (as part of user keys), so they hold no line breaks. */
juce::String withoutLineBreaks (const juce::String& name)
{
    if (! name.containsAnyOf ("\r\n"))
        return name;
    // Runs of breaks shrink to one space, so "Warm", two line breaks and "Pad" give "Warm Pad". A
    // name made only of breaks comes back empty, which the callers refuse.
    juce::StringArray lines;
    lines.addLines (name);
    lines.removeEmptyStrings (true);
    return lines.joinIntoString (" ");
}

juce::String userCategory (const juce::String& category)
{
    // The prefix exists only in the list: "Bass" is listed as "User/Bass", while the file stores
    // plain "Bass".
    return category.isEmpty() ? juce::String ("User") : "User/" + category;
}

juce::String xmlText (const juce::ValueTree& tree)
{
    if (const auto xml = tree.createXml())
        return xml->toString();
    return {};
}

/** Reads at most limit bytes; returns -1 when the stream holds more, whatever its header claimed. */
juce::int64 readBounded (juce::InputStream& in, juce::MemoryOutputStream& out, juce::int64 limit)
{
    juce::HeapBlock<char> buffer (65536);
    juce::int64 total = 0;
    for (;;)
    {
        const int got = in.read (buffer.get(), 65536);
        if (got <= 0)
            return total;
        total += got;
        // Checked before the write, so out never holds more than limit bytes; a stream of exactly
        // limit bytes still passes.
        if (total > limit)
            return -1;
        out.write (buffer.get(), (size_t) got);
    }
}

/** The entry count an archive's end record declares, or -1 without one; read before the archive's directory
    is, so a huge count is refused before anything is built for it. */
int declaredEntryCount (const char* bytes, size_t size)
{
    constexpr size_t recordSize = 22;
    if (size < recordSize)
        return -1;
    // The zip end record has 22 fixed bytes and may be followed by a comment of up to 65535, so
    // the search need go no further back: for 100000 bytes it stops at offset 34443.
    const size_t lowest = size > recordSize + 65535 ? size - recordSize - 65535 : 0;
    // Runs backwards from size - 22 down to lowest inclusive, so the record nearest the end wins.
    // The 16-bit count at offset 10 lies within the 22 bytes, which keeps the read in bounds.
    for (size_t i = size - recordSize + 1; i-- > lowest;)
        if (juce::ByteOrder::littleEndianInt (bytes + i) == 0x06054b50)
            return (int) juce::ByteOrder::littleEndianShort (bytes + i + 10);
    return -1;
}

/** Whether a file of that name, in any letter case, is already in folder: names differing only in case are
    one preset to the user and one file on some systems. */
bool nameTaken (const juce::File& folder, const juce::String& fileName)
{
    if (folder.getChildFile (fileName).exists())
        return true;
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (item.getFile().getFileName().equalsIgnoreCase (fileName))
            return true;
    return false;
}
} // namespace

juce::String PresetManager::legalPart (const juce::String& part)
{
    auto legal = juce::File::createLegalFileName (part.trim()).trim();
    // Leading dots would make a hidden file or a parent-folder name. Spaces between them go too,
    // so ". .Pad" becomes "Pad", and "..." becomes empty, which callers must handle.
    while (legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    return legal;
}

juce::String PresetManager::fileStemFor (const juce::String& name)
{
    const auto stem = legalPart (name);
    return stem.isNotEmpty() ? stem : juce::String ("Preset");
}

juce::String PresetManager::cleanCategory (const juce::String& category)
{
    juce::StringArray parts;
    // Both slash kinds separate levels and empty levels vanish: "Bass//.Sub\" becomes "Bass/Sub".
    // Other characters stay, so a part still needs legalPart before it names a folder.
    for (const auto& token : juce::StringArray::fromTokens (category, "/\\", ""))
    {
        auto part = token.trim();
        while (part.startsWithChar ('.'))
            part = part.substring (1).trimStart();
        if (part.isNotEmpty())
            parts.add (part);
    }
    return parts.joinIntoString ("/");
}

juce::ValueTree PresetManager::makePresetTree (const juce::String& name, const juce::String& category, juce::ValueTree state)
{
    juce::ValueTree preset (presetType);
    preset.setProperty (nameProperty, name, nullptr);
    preset.setProperty (categoryProperty, category, nullptr);
    preset.setProperty ("version", 1, nullptr);
    // The state is adopted, not copied, and becomes the first child, where readDocument looks for
    // it. A tree has one parent at most, so pass a state that has none.
    preset.appendChild (std::move (state), nullptr);
    return preset;
}

juce::File PresetManager::targetFileFor (const juce::File& folder, const juce::String& name)
{
    if (folder.getFullPathName().isEmpty())
        return {};
    const auto stem = fileStemFor (name);
    auto target = folder.getChildFile (stem + presetExtension);
    // Numbers start at 2 and follow the stem directly: if "Pad" is taken, "Pad2" is tried, then
    // "Pad3".
    for (int n = 2; nameTaken (folder, target.getFileName()); ++n)
        target = folder.getChildFile (stem + juce::String (n) + presetExtension);
    // A legal file name holds no separator and no leading dot: the file is the folder's own visible child, and
    // anything else is refused rather than written.
    return target.getParentDirectory() == folder ? target : juce::File();
}

bool PresetManager::writeTextFile (const juce::File& target, const juce::String& text)
{
    if (target.getFullPathName().isEmpty())
        return false;
    // The text goes to a temporary file beside the target, so a write that fails halfway leaves an
    // existing preset intact.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the temporary file replaces the target, since
        // an open file cannot be moved on some systems.
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (! out.openedOk() || ! out.writeText (text, false, false, "\r\n"))
            return false;
        // Buffered bytes may fail only when they reach the disk, so flush before asking for the
        // status.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool PresetManager::saveUserPreset (const juce::String& requestedName, const juce::String& requestedCategory)
{
    const auto name = withoutLineBreaks (requestedName);
    const auto category = cleanCategory (requestedCategory);
    if (name.isEmpty())
        return false;
    // User presets must differ by more than letter case; sharing a name with a factory preset is
    // allowed, and findByName then prefers the user's.
    for (const auto& entry : presetList)
        if (! entry.factory && entry.name.equalsIgnoreCase (name))
            return false;

    const auto folder = userPresetFolder (dataFolder);
    if (! folder.isDirectory())
        return false;
    const auto target = targetFileFor (folder, name);
    auto document = makePresetTree (name, category, processor.captureState());
    if (! writeTextFile (target, xmlText (document)))
        return false;

    append ({ name, userCategory (category), document.getChild (0), false, target });
    currentIndex = (int) presetList.size() - 1;
    shownName.clear();
    return true;
}

bool PresetManager::overwriteUserPreset (int index, const juce::String& requestedCategory)
{
    const auto category = cleanCategory (requestedCategory);
    if (index < 0 || index >= (int) presetList.size() || presetList[(size_t) index].factory)
        return false;
    auto& entry = presetList[(size_t) index];
    // The name and the file stay as they were; only the category and the state are replaced.
    auto document = makePresetTree (entry.name, category, processor.captureState());
    if (! writeTextFile (entry.file, xmlText (document)))
        return false;

    entry.category = userCategory (category);
    entry.state = document.getChild (0);
    currentIndex = index;
    shownName.clear();
    return true;
}

int PresetManager::findByName (const juce::String& name) const
{
    int factoryMatch = -1;
    for (int i = 0; i < (int) presetList.size(); ++i)
    {
        const auto& entry = presetList[(size_t) i];
        if (! entry.name.equalsIgnoreCase (name))
            continue;
        // A user preset wins at once, wherever it stands. The first factory match is only
        // remembered, and returned if the loop finds no user preset.
        if (! entry.factory)
            return i;
        if (factoryMatch < 0)
            factoryMatch = i;
    }
    return factoryMatch;
}

juce::String PresetManager::uniqueName (const juce::String& name) const
{
    if (findByName (name) < 0)
        return name;

    // An existing number is dropped first, so a taken "Pad (1)" leads to "Pad (2)" rather than
    // "Pad (1) (1)". Requiring open > 0 keeps the base from becoming empty.
    auto base = name;
    const int open = name.lastIndexOf (" (");
    if (name.endsWith (")") && open > 0 && name.substring (open + 2, name.length() - 1).containsOnly ("0123456789"))
        base = name.substring (0, open);

    for (int n = 1;; ++n)
        if (const auto candidate = base + " (" + juce::String (n) + ")"; findByName (candidate) < 0)
            return candidate;
}

void PresetManager::importPresetFile (ImportContext& context, const juce::String& text)
{
    // Each call raises exactly one of the three counters, which importPresets relies on when it
    // tests their sum.
    auto& result = context.result;
    const auto read = readDocument (text);
    const auto& document = read.root;
    const auto& state = read.state;
    const auto name = withoutLineBreaks (document.getProperty (nameProperty).toString()).trim();
    if (! read || name.isEmpty())
    {
        ++result.failed;
        return;
    }
    const auto category = cleanCategory (document.getProperty (categoryProperty).toString());

    // Same name and same state text means the preset is already here; the category is not
    // compared. A matching name with a different state is imported under a new name.
    const auto stateText = xmlText (state);
    for (const auto& entry : presetList)
        if (! entry.factory && entry.name.equalsIgnoreCase (name) && xmlText (entry.state) == stateText)
        {
            ++result.skipped;
            return;
        }

    const auto newName = uniqueName (name);
    const auto target = targetFileFor (context.folder, newName);
    auto preset = makePresetTree (newName, category, state);
    if (! writeTextFile (target, xmlText (preset)))
    {
        ++result.failed;
        return;
    }
    append ({ newName, userCategory (category), preset.getChild (0), false, target });
    ++result.imported;
}

PresetManager::ImportResult PresetManager::importPresets (const void* data, size_t numBytes)
{
    ImportContext context;
    auto& result = context.result;
    // The length test also makes it valid to read the two signature bytes below.
    if (data == nullptr || numBytes <= 3)
    {
        result.failed = 1;
        return result;
    }
    if ((juce::int64) numBytes > maxImportFileBytes)
    {
        result.failed = 1;
        return result;
    }
    context.folder = userPresetFolder (dataFolder);

    const auto* bytes = static_cast<const char*> (data);
    if (bytes[0] != 'P' || bytes[1] != 'K')
    {
        if ((juce::int64) numBytes > maxImportEntryBytes)
            result.failed = 1;
        else
            importPresetFile (context, juce::String::fromUTF8 (bytes, (int) numBytes));
        return result;
    }

    // An archive without an end record gives -1 and passes here; the count is tested again once
    // the directory has been read.
    if (declaredEntryCount (bytes, numBytes) > maxImportEntries)
    {
        result.failed = 1;
        return result;
    }
    // The stream reads the caller's memory without copying it, and the archive reads through the
    // stream, so both must outlive the loop.
    juce::MemoryInputStream in (data, numBytes, false);
    juce::ZipFile archive (in);
    if (archive.getNumEntries() > maxImportEntries)
    {
        result.failed = 1;
        return result;
    }
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        if (entry == nullptr)
            continue;
        // Only the content counts: the entry's path never names a place on disk.
        const auto& path = entry->filename;
        if (! path.endsWithIgnoreCase (presetExtension) || path.fromLastOccurrenceOf ("/", false, false).startsWith ("._"))
            continue;

        // An entry may use the per-entry limit or what is left of the total, whichever is smaller.
        const auto allowed = juce::jmin (maxImportEntryBytes, maxImportTotalBytes - context.bytesRead);
        // The declared size refuses large entries cheaply, but it may be wrong, so readBounded
        // counts the real bytes as well.
        if (entry->uncompressedSize > allowed)
        {
            ++result.failed;
            continue;
        }
        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));
        if (stream == nullptr)
        {
            ++result.failed;
            continue;
        }
        juce::MemoryOutputStream content;
        const auto got = readBounded (*stream, content, allowed);
        if (got < 0)
        {
            // The full allowance is charged although the content is dropped, so entries that
            // understate their size still use up the total.
            context.bytesRead += allowed;
            ++result.failed;
            continue;
        }
        context.bytesRead += got;
        importPresetFile (context, content.toString());
    }
    // An archive with no preset entries counts as one failure, so the caller never gets a result
    // of all zeros.
    if (result.imported + result.skipped + result.failed == 0)
        result.failed = 1;
    return result;
}

juce::String PresetManager::presetFileText (const Preset& entry)
{
    // The copy keeps the listed state from being attached to this temporary document.
    return xmlText (makePresetTree (entry.name, cleanCategory (stripUserPrefix (entry)), entry.state.createCopy()));
}

juce::MemoryBlock PresetManager::exportUserPresets (const std::vector<int>& indices) const
{
    juce::MemoryBlock block;
    // A single preset is exported as a plain document, not an archive; an index that presetAt does
    // not know gives an empty block.
    if (indices.size() == 1)
    {
        if (const auto* entry = presetAt (indices.front()))
        {
            const auto text = presetFileText (*entry);
            block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
        return block;
    }

    juce::ZipFile::Builder builder;
    std::set<juce::String> used;   // lower case: paths that differ only in case collide on unpacking
    for (const int index : indices)
    {
        const auto* entry = presetAt (index);
        if (entry == nullptr)
            continue;
        const auto text = presetFileText (*entry);
        if (text.isEmpty())
            continue;

        // A category may say anything; the archive only gets plain folder names below its top.
        juce::String folderPath;
        for (const auto& part : juce::StringArray::fromTokens (cleanCategory (stripUserPrefix (*entry)), "/", ""))
            if (const auto name = legalPart (part); name.isNotEmpty())
                folderPath << name << "/";

        const auto stem = folderPath + fileStemFor (entry->name);
        auto path = stem + presetExtension;
        // Different names can share a stem once illegal characters are gone; the second becomes
        // "Pad (2)", inside the same folder.
        for (int n = 2; used.count (path.toLowerCase()) > 0; ++n)
            path = stem + " (" + juce::String (n) + ")" + presetExtension;
        used.insert (path.toLowerCase());

        juce::MemoryBlock content (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // The builder owns the stream and reads it only in writeToStream, so the bytes are moved
        // into it rather than referenced.
        builder.addEntry (new juce::MemoryInputStream (std::move (content)), 9, path, juce::Time::getCurrentTime());
    }
    {
        // The stream trims the block to its final size when it is destroyed, so this scope must
        // end before the block is returned.
        juce::MemoryOutputStream out (block, false);
        builder.writeToStream (out, nullptr);
    }
    return block;
}
} // namespace lumvar
