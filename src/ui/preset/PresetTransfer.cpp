// The browser's import and export: file dialogs, the export menu, the staging of an export and the status texts.
#include "ui/preset/PresetBrowser.h"

#include "processor/PresetManager.h"
#include "ui/look/MenuHints.h"

#if ! JUCE_WINDOWS
 #include <cstdlib>
#endif

namespace lumvar::ui
{
namespace
{
const juce::String oneExtension (".lumvar"), manyExtension (".zip");

juce::String counted (int n, const char* singular, const char* plural)
{
    return juce::String (n) + (n == 1 ? singular : plural);
}

/** A fresh folder of our own for one export, made with owner-only rights: no other user of the machine can read
    the presets in it or plant a file or link where the export is written. Empty when none can be made. */
juce::File makeStagingFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
   #if JUCE_WINDOWS
    // The temporary folder is the user's own there.
    const auto folder = base.getNonexistentChildFile ("Lumvara Export ", {}, false);
    return folder.createDirectory() ? folder : juce::File();
   #else
    auto pattern = base.getChildFile ("Lumvara Export-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
   #endif
}

void removeStaged (const juce::File& staged)
{
    if (staged.getFullPathName().isEmpty())
        return;
    staged.deleteFile();
    staged.getParentDirectory().deleteRecursively();
}

bool writeStaged (const juce::File& target, const juce::MemoryBlock& data)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 8192);
        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

/** Copies through a hidden sibling of the target that then takes its place, so a failed copy leaves the user's
    existing file as it was. */
bool copyOver (const juce::File& source, const juce::File& target)
{
    if (target.isDirectory())
        return false;
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    return source.copyFileTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

/** A chosen item's bytes, empty when it cannot be read or is larger than an import may be. Nothing is read
    past the bound: a local file's size is checked first, a stream is read at most one byte past it. */
juce::MemoryBlock readChosen (const juce::URL& url)
{
    std::unique_ptr<juce::InputStream> in;
    if (url.isLocalFile())
    {
        const auto file = url.getLocalFile();
        if (file.getSize() > PresetManager::maxImportFileBytes)
            return {};
        in = file.createInputStream();
    }
    else
        in = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
    if (in == nullptr)
        return {};

    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto limit = PresetManager::maxImportFileBytes;
    const auto got = out.writeFromInputStream (*in, limit + 1);
    out.flush();
    if (got > limit)
        return {};
    return block;
}
} // namespace

void PresetBrowser::importPresets()
{
    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    chooser->chooseFilesToOpen (*this, "Import presets", start, "*.lumvar;*.zip",
                                [safe = juce::Component::SafePointer<PresetBrowser> (this)] (const juce::Array<juce::URL>& chosen)
    {
        if (safe == nullptr || chosen.isEmpty())
            return;
        auto& self = *safe;
        int imported = 0, alreadyHere = 0, notRead = 0;
        for (const auto& url : chosen)
        {
            const auto bytes = readChosen (url);
            if (bytes.isEmpty())
            {
                ++notRead;
                continue;
            }
            const auto result = self.manager.importPresets (bytes.getData(), bytes.getSize());
            imported += result.imported;
            alreadyHere += result.skipped;
            notRead += result.failed;
        }
        self.refresh();
        auto text = "Imported " + counted (imported, " preset", " presets");
        if (alreadyHere > 0)
            text << ", " << alreadyHere << " already here";
        if (notRead > 0)
            text << ", " << notRead << " not read";
        self.showStatus (text);
    });
}

juce::PopupMenu PresetBrowser::buildExportMenu (juce::StringArray& categoriesShown, int& indexShown) const
{
    juce::PopupMenu menu;
    indexShown = manager.getCurrentIndex();
    const auto* current = manager.presetAt (indexShown);
    if (current != nullptr && ! current->factory)
        menu.addItem (1, "Export preset \"" + current->name + "\"");
    else
        menu.addItem (1, "Export one preset: load one of yours first", false);

    const auto all = manager.presetsInCategory ({});
    menu.addItem (2, "Export all user presets (" + juce::String ((int) all.size()) + ")", ! all.empty());

    menu.addSectionHeader ("Export a category");
    categoriesShown = manager.userCategories();
    if (categoriesShown.isEmpty())
        menu.addItem (-1, "No categories of yours yet", false);
    for (int k = 0; k < categoriesShown.size(); ++k)
        menu.addItem (10 + k, categoriesShown[k] + " (" + juce::String ((int) manager.presetsInCategory (categoriesShown[k]).size()) + ")");
    return menu;
}

void PresetBrowser::showExportMenu()
{
    juce::StringArray shown;
    int index = -1;
    auto menu = buildExportMenu (shown, index);
    setMenuHint (*this, 1, "Write the loaded preset of yours as one .lumvar file");
    setMenuHint (*this, 2, "Write every preset of yours into one .zip, in folders by category");
    for (int k = 0; k < shown.size(); ++k)
        setMenuHint (*this, 10 + k, "Write the presets of this category into one .zip");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<PresetBrowser> (this), shown, index] (int result)
    {
        if (safe != nullptr)
            safe->exportMenuChosen (result, shown, index);
    });
}

void PresetBrowser::exportMenuChosen (int result, const juce::StringArray& categoriesShown, int indexShown)
{
    if (result == 1)
    {
        if (const auto* entry = manager.presetAt (indexShown); entry != nullptr && ! entry->factory)
            exportPresets ({ indexShown }, entry->name);
    }
    else if (result == 2)
        exportPresets (manager.presetsInCategory ({}), "Lumvara User Presets");
    else if (result >= 10 && result - 10 < categoriesShown.size())
    {
        const auto& category = categoriesShown[result - 10];
        exportPresets (manager.presetsInCategory (category), "Lumvara " + category.replace ("/", " - "));
    }
}

void PresetBrowser::exportPresets (const std::vector<int>& indices, const juce::String& defaultName)
{
    if (indices.empty())
        return;
    const auto data = manager.exportUserPresets (indices);
    if (data.isEmpty())
    {
        showStatus ("Nothing to export");
        return;
    }

    const int count = (int) indices.size();
    const auto extension = count == 1 ? oneExtension : manyExtension;
    // A name with nothing legal in it still gives a plain, visible file name.
    const auto fileName = PresetManager::fileStemFor (defaultName) + extension;

    // The replaced chooser never answers, so what it staged goes now.
    removeStaged (stagedExport);
    stagedExport = juce::File();
    const auto folder = makeStagingFolder();
    const auto staged = folder.getChildFile (fileName);
    if (folder.getFullPathName().isEmpty() || ! writeStaged (staged, data))
    {
        if (folder.getFullPathName().isNotEmpty())
            folder.deleteRecursively();
        showStatus ("Couldn't write the export");
        return;
    }
    stagedExport = staged;

    const auto start = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (fileName);
    chooser->chooseFileToSave (*this, "Export presets", start, "*" + extension,
                               [safe = juce::Component::SafePointer<PresetBrowser> (this), staged, extension, count]
                               (const juce::Array<juce::URL>& chosen)
    {
        bool copied = false;
        juce::String failedName;
        if (! chosen.isEmpty())
        {
            auto target = chosen.getFirst().getLocalFile();
            if (target.getFullPathName().isNotEmpty())
            {
                // The extension is added, never put in place of another; and a file the user did not confirm
                // (the name with the extension added) is never overwritten.
                if (! target.getFileName().endsWithIgnoreCase (extension))
                {
                    target = juce::File (target.getFullPathName() + extension);
                    if (target.exists())
                        target = target.getNonexistentSibling (true);
                }
                // The staged file itself is deleted below: choosing it can never be a success.
                const bool intoStaging = target == staged || target.isAChildOf (staged.getParentDirectory());
                copied = ! intoStaging && copyOver (staged, target);
                if (! copied)
                    failedName = target.getFileName();
            }
        }
        removeStaged (staged);
        if (safe == nullptr)
            return;
        if (safe->stagedExport == staged)
            safe->stagedExport = juce::File();
        if (failedName.isNotEmpty())
            safe->showStatus ("Couldn't write " + failedName);
        else if (copied)
            safe->showStatus ("Exported " + counted (count, " preset", " presets"));
    });
}
} // namespace lumvar::ui
