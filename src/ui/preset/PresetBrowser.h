#pragma once

#include "ui/look/OverlayDismiss.h"
#include "ui/preset/Buttons.h"
#include "ui/preset/PresetFileChooser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvar
{
class PresetManager;
}

namespace lumvar::ui
{
/** The overlay in which presets are browsed by category and subcategory, starred, loaded with a click,
    imported, exported and rescanned. A click loads at once and the browser stays open; a double click loads
    and closes it. Message thread only. */
class PresetBrowser : public juce::Component
{
public:
    std::function<void()> onPresetLoaded, onClose, onSaveRequested;

    struct Subcategory
    {
        juce::String name;
        std::vector<int> presets;
    };

    struct Category
    {
        juce::String name;
        std::vector<Subcategory> subcategories;   // the first is always "All"
    };

    /** One list column; the list box is its own model and asks the browser for everything through callbacks. */
    class Column : public juce::ListBox, public juce::ListBoxModel
    {
    public:
        Column();
        ~Column() override;

        std::function<int()> rowCount;
        std::function<juce::String (int)> rowText;
        std::function<bool (int)> isCurrentRow;
        std::function<void (int)> onRowSelected;
        std::function<void (int)> onRowDoubleClicked;
        std::function<bool (int)> hasRowStar;
        std::function<bool (int)> isRowFavourite;
        std::function<void (int)> onStarClicked;

        juce::String emptyText;
        const bool* selectionMuted = nullptr;

        void paintOverChildren (juce::Graphics&) override;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;

        /** The star at the right end of a preset row; takes the mouse only there. */
        class StarToggle : public juce::Component
        {
        public:
            explicit StarToggle (Column& owner) : column (owner) {}
            void mouseEnter (const juce::MouseEvent&) override { repaint(); }
            void mouseExit (const juce::MouseEvent&) override { repaint(); }
            void mouseDown (const juce::MouseEvent&) override;
            bool hitTest (int x, int y) override;
            void paint (juce::Graphics&) override;

            Column& column;
            int row = -1;
        };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Column)
    };

    static const juce::String favouritesName;

    /** Without a chooser the platform's file dialogs are used. */
    explicit PresetBrowser (PresetManager&, std::unique_ptr<PresetFileChooser> chooser = {});
    ~PresetBrowser() override;

    /** Rebuilds the category list from the library and selects the current preset's place. */
    void refresh();
    void showStatus (const juce::String& text);
    void importPresets();
    void showExportMenu();

    // Read by tests and by the editor.
    const std::vector<Category>& getCategories() const noexcept { return categories; }
    int getSelectedCategory() const noexcept { return selectedCategory; }
    int getSelectedSubcategory() const noexcept { return selectedSubcategory; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    /** What the status line shows: the status, or the total number of presets. */
    juce::String statusLine() const;
    Column& getCategoryColumn() noexcept { return categoryColumn; }
    Column& getSubcategoryColumn() noexcept { return subcategoryColumn; }
    Column& getPresetColumn() noexcept { return presetColumn; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Button& getInitButton() noexcept { return initButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }
    juce::Button& getRescanButton() noexcept { return rescanButton; }
    juce::Button& getExportButton() noexcept { return exportButton; }
    juce::Button& getImportButton() noexcept { return importButton; }
    /** The export menu as it would open now, with the state its answer needs. */
    juce::PopupMenu buildExportMenu (juce::StringArray& categoriesShown, int& indexShown) const;
    /** The export menu's answer, as the menu itself gives it. */
    void exportMenuChosen (int result, const juce::StringArray& categoriesShown, int indexShown);

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void rebuildFavourites();
    void toggleFavourite (int index);
    void selectCurrentPresetRow();
    /** The selected subcategory's presets; valid until the category list is rebuilt. */
    const std::vector<int>& currentPresetList() const;
    Category& findOrAddCategory (const juce::String& name);
    void addToCategoryPath (int index, const juce::String& path);
    void selectCategory (int row);
    void selectSubcategory (int row);
    void loadPresetRow (int row);
    void loadInit();
    void rescan();
    void closeSelf();
    void exportPresets (const std::vector<int>& indices, const juce::String& defaultName);
    juce::Rectangle<int> panelBounds() const;
    juce::Rectangle<int> statusBounds() const;

    PresetManager& manager;
    std::vector<Category> categories;
    int selectedCategory = 0, selectedSubcategory = 0;
    bool updating = false;
    Column categoryColumn, subcategoryColumn, presetColumn;
    IconButton closeButton { "Close", false };
    WordButton initButton { "Init" };
    juce::TextButton saveButton { "Save current as..." }, rescanButton { "Rescan user folder" },
        exportButton { "Export..." }, importButton { "Import..." };
    std::unique_ptr<PresetFileChooser> chooser;
    juce::File stagedExport;   // the export waiting for its chooser's answer
    juce::String statusText;
    // Holds the focus while shown and hears Escape anywhere in the window, the latest overlay first.
    OverlayDismiss dismiss { *this, [this] { return panelBounds(); }, [this] { closeSelf(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace lumvar::ui
