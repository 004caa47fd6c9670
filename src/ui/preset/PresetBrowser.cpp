/*
 * Sorts the preset library into categories and subcategories and shows it as three linked lists in
 * an overlay panel. refresh() rebuilds the tree, whose leaves are library indices, so it must run
 * again when those indices change. The columns hold no rows of their own: their callbacks read the
 * tree through selectedCategory and selectedSubcategory, which must therefore be set before
 * updateContent(). Picking a row in the first two lists narrows the next one; picking a preset
 * loads it. While updating is true, selection changes made by the code itself are not taken for
 * clicks.
 */
#include "ui/preset/PresetBrowser.h"

#include "processor/PresetManager.h"

#include <algorithm>

namespace lumvar::ui
{
namespace
{
constexpr juce::uint32 backdropColour = 0xbf13141a, panelColour = 0xff1a1b22, outlineColour = 0xff2a2c36,
                       columnColour = 0xff21232c, brightText = 0xffe0e2ea, dimText = 0xff7e8290,
                       totalText = 0xff5a5d68, selectedRow = 0xff23354c, currentText = 0xff5aa9ff,
                       favouriteColour = 0xfff2b46b;

juce::Font plainFont (float height) { return juce::Font (height); }

bool sortsBefore (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; }

juce::Path starPath (juce::Point<float> centre, float inner, float outer)
{
    juce::Path star;
    star.addStar (centre, 5, inner, outer, 0.0f);
    return star;
}

// Keys of -1, 1 and 2 put Favourites first, User last and the rest between them by name. Several
// methods rely on Favourites being category 0.
int categoryKey (const juce::String& name)
{
    if (name == PresetBrowser::favouritesName)
        return -1;
    return name == "User" ? 2 : 1;
}
} // namespace

const juce::String PresetBrowser::favouritesName ("Favourites");

//==============================================================================
PresetBrowser::Column::Column()
{
    setModel (this);
    setRowHeight (26);
    setColour (juce::ListBox::backgroundColourId, juce::Colour (columnColour));
    setColour (juce::ListBox::outlineColourId, juce::Colour (outlineColour));
    setOutlineThickness (1);
}

PresetBrowser::Column::~Column() { setModel (nullptr); }

void PresetBrowser::Column::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    // Drawn over the children, as the list's own paint lies beneath its rows. In the preset column
    // just Favourites can be empty, since refresh() creates the other categories when a preset
    // goes into them.
    if (getNumRows() == 0 && emptyText.isNotEmpty())
    {
        g.setColour (juce::Colour (dimText));
        g.setFont (plainFont (13.0f));
        g.drawFittedText (emptyText, getLocalBounds().reduced (24), juce::Justification::centred, 3);
    }
}

int PresetBrowser::Column::getNumRows() { return rowCount ? rowCount() : 0; }

void PresetBrowser::Column::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (selectedRow));
    const bool current = isCurrentRow && isCurrentRow (row);
    int x = 12;
    if (hasRowStar && hasRowStar (row))
    {
        g.setColour (juce::Colour (favouriteColour));
        g.fillPath (starPath ({ 17.0f, (float) height * 0.5f }, 2.475f, 5.5f));
        x = 30;
    }
    g.setColour (juce::Colour (current ? currentText : selected ? brightText : dimText));
    // Leaves room for the 30 px that StarToggle uses at the right end.
    const int right = isRowFavourite ? 30 : 6;
    g.setFont (plainFont (14.0f));
    g.drawText (rowText ? rowText (row) : juce::String(), x, 0, juce::jmax (0, width - right - x), height,
                juce::Justification::centredLeft, true);
}

juce::Component* PresetBrowser::Column::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list gives up ownership of existing: it must come back as the result or be deleted here.
    // Toggles are reused as the list scrolls, so row is set anew each time, and rows past the end
    // get none.
    if (isRowFavourite && row >= 0 && row < getNumRows())
    {
        auto* toggle = dynamic_cast<StarToggle*> (existing);
        if (toggle == nullptr)
        {
            delete existing;
            toggle = new StarToggle (*this);
        }
        toggle->row = row;
        toggle->repaint();
        return toggle;
    }
    delete existing;
    return nullptr;
}

void PresetBrowser::Column::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && onRowDoubleClicked)
        onRowDoubleClicked (row);
}

void PresetBrowser::Column::selectedRowsChanged (int lastRowSelected)
{
    // Deselecting reports -1, which is dropped, as are changes made while the browser holds the
    // mute flag.
    if (lastRowSelected >= 0 && ! (selectionMuted != nullptr && *selectionMuted) && onRowSelected)
        onRowSelected (lastRowSelected);
}

void PresetBrowser::Column::StarToggle::mouseDown (const juce::MouseEvent&)
{
    // Nothing may use this toggle after the callback: unstarring a preset in Favourites shortens
    // the list, and refreshComponentForRow() can then delete it.
    if (column.onStarClicked)
        column.onStarClicked (row);
}

// The toggle spans the row, so it claims just the right 30 px. Clicks further left miss it and
// reach the row, which selects and loads the preset.
bool PresetBrowser::Column::StarToggle::hitTest (int x, int) { return x >= getWidth() - 30; }

void PresetBrowser::Column::StarToggle::paint (juce::Graphics& g)
{
    const float areaWidth = (float) juce::jmin (30, getWidth());
    const juce::Point<float> centre ((float) getWidth() - areaWidth * 0.5f, (float) getHeight() * 0.5f);
    const auto star = starPath (centre, 2.925f, 6.5f);
    if (column.isRowFavourite && column.isRowFavourite (row))
    {
        g.setColour (juce::Colour (favouriteColour));
        g.fillPath (star);
    }
    else
    {
        g.setColour (juce::Colour (isMouseOver() ? 0xe67e8290 : 0x597e8290));
        g.strokePath (star, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved));
    }
}

//==============================================================================
PresetBrowser::PresetBrowser (PresetManager& presets, std::unique_ptr<PresetFileChooser> fileChooser)
    : manager (presets), chooser (fileChooser != nullptr ? std::move (fileChooser) : makeNativeFileChooser())
{
    setWantsKeyboardFocus (true);

    closeButton.setTooltip ("Close the presets");
    closeButton.onClick = [this] { closeSelf(); };
    initButton.setTooltip ("Init: an empty chain, every control at its default");
    initButton.onClick = [this] { loadInit(); };
    saveButton.setTooltip ("Save the current sound as a preset of yours");
    saveButton.onClick = [this] { if (onSaveRequested) onSaveRequested(); };
    rescanButton.setTooltip ("Read the user preset folder again, after adding or removing files in it");
    rescanButton.onClick = [this] { rescan(); };
    exportButton.setTooltip ("Export your presets as files: one preset, a category, or all of them");
    exportButton.onClick = [this] { showExportMenu(); };
    importButton.setTooltip ("Import presets from a .lumvar file or a .zip of them, from any platform");
    importButton.onClick = [this] { importPresets(); };

    categoryColumn.rowCount = [this] { return (int) categories.size(); };
    categoryColumn.rowText = [this] (int row)
    {
        return juce::isPositiveAndBelow (row, (int) categories.size()) ? categories[(size_t) row].name : juce::String();
    };
    categoryColumn.hasRowStar = [this] (int row)
    {
        return row == 0 && ! categories.empty() && categories.front().name == favouritesName;
    };
    categoryColumn.onRowSelected = [this] (int row) { selectCategory (row); };

    subcategoryColumn.rowCount = [this]
    {
        return juce::isPositiveAndBelow (selectedCategory, (int) categories.size())
                   ? (int) categories[(size_t) selectedCategory].subcategories.size() : 0;
    };
    subcategoryColumn.rowText = [this] (int row)
    {
        if (! juce::isPositiveAndBelow (selectedCategory, (int) categories.size()))
            return juce::String();
        const auto& subs = categories[(size_t) selectedCategory].subcategories;
        return juce::isPositiveAndBelow (row, (int) subs.size()) ? subs[(size_t) row].name : juce::String();
    };
    subcategoryColumn.onRowSelected = [this] (int row) { selectSubcategory (row); };

    // Maps a row to its library index, or to -1 for a row outside the list. Captured by value
    // below, since the callbacks outlive this local.
    auto entryAt = [this] (int row)
    {
        const auto& list = currentPresetList();
        return juce::isPositiveAndBelow (row, (int) list.size()) ? list[(size_t) row] : -1;
    };
    presetColumn.rowCount = [this] { return (int) currentPresetList().size(); };
    presetColumn.rowText = [this, entryAt] (int row)
    {
        const auto* entry = manager.presetAt (entryAt (row));
        return entry != nullptr ? entry->name : juce::String();
    };
    presetColumn.isCurrentRow = [this, entryAt] (int row)
    {
        const int index = entryAt (row);
        // Without the first test, a row outside the list (-1) would match a current index of -1.
        return index >= 0 && index == manager.getCurrentIndex();
    };
    presetColumn.onRowSelected = [this] (int row) { loadPresetRow (row); };
    // The first click of the pair has already loaded the row by selecting it, so the second just
    // closes.
    presetColumn.onRowDoubleClicked = [this] (int) { closeSelf(); };
    presetColumn.isRowFavourite = [this, entryAt] (int row) { return manager.isFavourite (entryAt (row)); };
    presetColumn.onStarClicked = [this, entryAt] (int row)
    {
        if (const int index = entryAt (row); index >= 0)
            toggleFavourite (index);
    };
    presetColumn.emptyText = "No favourites yet. Star a preset to add it here.";

    for (auto* column : { &categoryColumn, &subcategoryColumn, &presetColumn })
    {
        column->selectionMuted = &updating;
        addAndMakeVisible (*column);
    }
    for (auto* button : std::initializer_list<juce::Component*> { &closeButton, &initButton, &saveButton, &rescanButton,
                                                                  &exportButton, &importButton })
        addAndMakeVisible (button);
}

PresetBrowser::~PresetBrowser()
{
    // A chooser destroyed with the browser never answers; its staged export goes with it.
    chooser.reset();
    // An empty path means nothing is staged. Otherwise the parent folder goes with its whole
    // contents, so a staged file must sit in a folder made for it alone.
    if (stagedExport.getFullPathName().isNotEmpty())
    {
        stagedExport.deleteFile();
        stagedExport.getParentDirectory().deleteRecursively();
    }
}

//==============================================================================
PresetBrowser::Category& PresetBrowser::findOrAddCategory (const juce::String& name)
{
    // The reference points into a vector, so it holds until the next category is added. A new
    // category starts with an empty "All" at index 0, which other code takes for granted.
    for (auto& category : categories)
        if (category.name == name)
            return category;
    categories.push_back ({ name, { Subcategory { "All", {} } } });
    return categories.back();
}

// Files one preset under a path. "Bass/Sub/Deep" enters category Bass, in its "All" and in one
// subcategory named "Sub/Deep"; deeper levels make no further columns. Blank segments are skipped,
// so "Bass//Sub" equals "Bass/Sub", and a path with none left adds nothing.
void PresetBrowser::addToCategoryPath (int index, const juce::String& path)
{
    juce::StringArray tokens;
    for (const auto& token : juce::StringArray::fromTokens (path, "/", ""))
        if (token.trim().isNotEmpty())
            tokens.add (token);
    if (tokens.isEmpty())
        return;

    auto& category = findOrAddCategory (tokens[0]);
    category.subcategories.front().presets.push_back (index);
    if (tokens.size() < 2)
        return;
    tokens.remove (0);
    const auto name = tokens.joinIntoString ("/");
    // "All" as a path's subcategory is that category's "All": the preset is listed there once.
    if (name == "All")
        return;
    for (size_t s = 1; s < category.subcategories.size(); ++s)
        if (category.subcategories[s].name == name)
        {
            category.subcategories[s].presets.push_back (index);
            return;
        }
    category.subcategories.push_back ({ name, { index } });
}

void PresetBrowser::refresh()
{
    repaint();
    categories.clear();

    const int n = manager.size();
    // Library presets go first because the second loop needs the complete set of their top
    // categories.
    juce::StringArray libraryTops;
    for (int i = 0; i < n; ++i)
        if (const auto* entry = manager.presetAt (i); entry != nullptr && entry->factory)
        {
            addToCategoryPath (i, entry->category);
            const auto top = entry->category.upToFirstOccurrenceOf ("/", false, false);
            if (! libraryTops.contains (top))
                libraryTops.add (top);
        }
    for (int i = 0; i < n; ++i)
        if (const auto* entry = manager.presetAt (i); entry != nullptr && ! entry->factory)
        {
            addToCategoryPath (i, entry->category);
            // A user preset is filed twice when its folder matches a library category:
            // "User/Bass/Sub" goes under User as "Bass/Sub" and, if the library has Bass, under
            // Bass as "Sub" too. The 5 is the length of "User/".
            const auto rest = entry->category.startsWith ("User/") ? entry->category.substring (5) : juce::String();
            const auto top = rest.upToFirstOccurrenceOf ("/", false, false);
            if (top.isNotEmpty() && libraryTops.contains (top))
                addToCategoryPath (i, rest);
        }
    // Added even when nothing is starred, so category 0 exists and is Favourites after the sort.
    findOrAddCategory (favouritesName);

    std::stable_sort (categories.begin(), categories.end(), [] (const Category& a, const Category& b)
    {
        const int ka = categoryKey (a.name), kb = categoryKey (b.name);
        return ka != kb ? ka < kb : sortsBefore (a.name, b.name);
    });
    auto byName = [this] (int a, int b)
    {
        const auto* pa = manager.presetAt (a);
        const auto* pb = manager.presetAt (b);
        return sortsBefore (pa != nullptr ? pa->name : juce::String(), pb != nullptr ? pb->name : juce::String());
    };
    for (auto& category : categories)
    {
        // begin() + 1 leaves "All" at the top; the entry is there from findOrAddCategory().
        std::sort (category.subcategories.begin() + 1, category.subcategories.end(),
                   [] (const Subcategory& a, const Subcategory& b) { return sortsBefore (a.name, b.name); });
        for (auto& sub : category.subcategories)
            std::sort (sub.presets.begin(), sub.presets.end(), byName);
    }
    // Has to follow the sort, as it looks for Favourites at the front.
    rebuildFavourites();

    selectedCategory = categories.size() >= 2 ? 1 : 0;
    selectedSubcategory = 0;
    if (const int current = manager.getCurrentIndex(); current >= 0 && categories.size() >= 2)
    {
        bool found = false;
        // Favourites is skipped, and subcategories are tried from the last down to "All", so the
        // named one wins: with All, Deep and Sub the order is 2, 1, 0. s-- tests before it
        // decrements, which lets the unsigned index reach 0 and stop. A user preset filed twice is
        // found in the library category first, as User sorts last.
        for (size_t c = 1; c < categories.size() && ! found; ++c)
            for (size_t s = categories[c].subcategories.size(); s-- > 0 && ! found;)
            {
                const auto& list = categories[c].subcategories[s].presets;
                if (std::find (list.begin(), list.end(), current) != list.end())
                {
                    selectedCategory = (int) c;
                    selectedSubcategory = (int) s;
                    found = true;
                }
            }
    }

    // Unmuted, selecting the category row would run selectCategory(), which resets the subcategory
    // just found to 0.
    updating = true;
    for (auto* column : { &categoryColumn, &subcategoryColumn, &presetColumn })
        column->updateContent();
    categoryColumn.selectRow (selectedCategory);
    subcategoryColumn.selectRow (selectedSubcategory);
    updating = false;
    // Called after the flag is cleared because it sets and clears the flag itself; updating is a
    // plain bool and does not nest.
    selectCurrentPresetRow();
}

void PresetBrowser::rebuildFavourites()
{
    if (categories.empty() || categories.front().name != favouritesName)
        return;
    auto& list = categories.front().subcategories.front().presets;
    list.clear();
    for (int i = 0; i < manager.size(); ++i)
        if (manager.isFavourite (i))
            list.push_back (i);
    std::sort (list.begin(), list.end(), [this] (int a, int b)
               { return sortsBefore (manager.presetAt (a)->name, manager.presetAt (b)->name); });
}

void PresetBrowser::toggleFavourite (int index)
{
    if (manager.presetAt (index) != nullptr)
        manager.setFavourite (index, ! manager.isFavourite (index));
    rebuildFavourites();
    // Just the Favourites list changes length, and a shorter list can drop its selected row, so
    // the update is muted and the current preset selected again. Elsewhere repainting the stars is
    // enough.
    if (selectedCategory == 0)
    {
        updating = true;
        presetColumn.updateContent();
        updating = false;
        selectCurrentPresetRow();
    }
    presetColumn.repaint();
}

void PresetBrowser::selectCurrentPresetRow()
{
    updating = true;
    presetColumn.deselectAllRows();
    const auto& list = currentPresetList();
    const int current = manager.getCurrentIndex();
    if (current >= 0)
        for (size_t row = 0; row < list.size(); ++row)
            if (list[row] == current)
            {
                presetColumn.selectRow ((int) row);
                break;
            }
    updating = false;
}

const std::vector<int>& PresetBrowser::currentPresetList() const
{
    // Static so that a reference can be returned for a selection out of range. Callers must not
    // keep the reference over a refresh(), which rebuilds the lists.
    static const std::vector<int> none;
    if (! juce::isPositiveAndBelow (selectedCategory, (int) categories.size()))
        return none;
    const auto& subs = categories[(size_t) selectedCategory].subcategories;
    if (! juce::isPositiveAndBelow (selectedSubcategory, (int) subs.size()))
        return none;
    return subs[(size_t) selectedSubcategory].presets;
}

void PresetBrowser::selectCategory (int row)
{
    // Both indices change before the lists update, since their row counts are read through them.
    selectedCategory = row;
    selectedSubcategory = 0;
    updating = true;
    subcategoryColumn.updateContent();
    subcategoryColumn.selectRow (0);
    presetColumn.updateContent();
    // Browsing loads nothing. Clearing the selection also matters for the next click: a row that
    // still counted as selected would report no change and so would not load.
    presetColumn.deselectAllRows();
    updating = false;
    presetColumn.repaint();
}

void PresetBrowser::selectSubcategory (int row)
{
    selectedSubcategory = row;
    updating = true;
    presetColumn.updateContent();
    presetColumn.deselectAllRows();
    updating = false;
    presetColumn.repaint();
}

void PresetBrowser::loadPresetRow (int row)
{
    const auto& list = currentPresetList();
    const bool loaded = juce::isPositiveAndBelow (row, (int) list.size()) && manager.load (list[(size_t) row]);
    // Moves the highlight of the current preset, which is drawn from the manager's index and not
    // from the selection.
    presetColumn.repaint();
    // Only a real load is reported: a stale row that the library refuses changed nothing.
    if (loaded && onPresetLoaded)
        onPresetLoaded();
}

void PresetBrowser::loadInit()
{
    const bool loaded = manager.loadInit();
    // With no current index this clears the row selection, so a click on the same preset loads it
    // again.
    selectCurrentPresetRow();
    presetColumn.repaint();
    if (loaded && onPresetLoaded)
        onPresetLoaded();
}

void PresetBrowser::rescan()
{
    // The tree holds indices from before the scan, so refresh() must follow at once.
    manager.rescanUserPresets();
    statusText.clear();
    refresh();
}

void PresetBrowser::closeSelf()
{
    setVisible (false);
    if (onClose)
        onClose();
}

//==============================================================================
void PresetBrowser::showStatus (const juce::String& text)
{
    statusText = text;
    repaint();
}

juce::String PresetBrowser::statusLine() const
{
    if (statusText.isNotEmpty())
        return statusText;
    const int n = manager.size();
    return "Total " + juce::String (n) + (n == 1 ? " preset" : " presets");
}

void PresetBrowser::visibilityChanged()
{
    if (isVisible())
    {
        // The library may have changed while the browser was hidden. isVisible() can be true under
        // a hidden parent, where JUCE does not allow taking the focus, hence the test below.
        refresh();
        if (isShowing())
            grabKeyboardFocus();
    }
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (! OverlayDismiss::isPlainEscape (key))
        return false;
    if (isVisible())
        closeSelf();
    // Escape is consumed even when the browser is already hidden.
    return true;
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on gaps inside the panel arrive here too, so the position decides.
    if (isVisible() && dismiss.isOutsidePanel (e.getPosition()))
        closeSelf();
}

juce::Rectangle<int> PresetBrowser::panelBounds() const
{
    // A window under 56 px gives an empty panel and not a negative size.
    return { 28, 28, juce::jmax (0, getWidth() - 56), juce::jmax (0, getHeight() - 56) };
}

juce::Rectangle<int> PresetBrowser::statusBounds() const
{
    const auto panel = panelBounds();
    const int left = importButton.getRight() + 12;
    return { left, importButton.getY(), juce::jmax (0, panel.getRight() - 16 - left), importButton.getHeight() };
}

void PresetBrowser::resized()
{
    auto panel = panelBounds();
    auto header = panel.removeFromTop (44);
    header.removeFromRight (12);
    closeButton.setBounds (header.removeFromRight (22).withSizeKeepingCentre (22, 22));
    header.removeFromRight (10);
    initButton.setBounds (header.removeFromRight (40).withSizeKeepingCentre (40, 24));

    auto footer = panel.removeFromBottom (44).reduced (12, 8);
    saveButton.setBounds (footer.removeFromLeft (150));
    footer.removeFromLeft (8);
    rescanButton.setBounds (footer.removeFromLeft (150));
    footer.removeFromLeft (8);
    exportButton.setBounds (footer.removeFromLeft (84));
    footer.removeFromLeft (8);
    importButton.setBounds (footer.removeFromLeft (84));

    auto body = panel.reduced (12, 0);
    // These 16 px hold the column titles, which paint() draws from 16 px above each column's top.
    body.removeFromTop (16);
    body.removeFromBottom (8);
    // Measured before the columns are cut, so both percentages refer to the full body. With b =
    // 800 the columns get 192, 208 and the remaining 384.
    const int b = body.getWidth();
    categoryColumn.setBounds (body.removeFromLeft (b * 24 / 100));
    body.removeFromLeft (8);
    subcategoryColumn.setBounds (body.removeFromLeft (b * 26 / 100));
    body.removeFromLeft (8);
    presetColumn.setBounds (body);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backdropColour));
    const auto panel = panelBounds().toFloat();
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (juce::Colour (outlineColour));
    g.drawRoundedRectangle (panel, 8.0f, 1.0f);

    g.setColour (juce::Colour (brightText));
    g.setFont (plainFont (18.0f));
    // 44 is the 28 px margin plus 16, and the box matches the 44 px header cut in resized();
    // change them together.
    g.drawText ("Presets", 44, 28, juce::jmax (0, getWidth() - 88), 44, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (dimText));
    g.setFont (plainFont (11.0f));
    const std::pair<const char*, Column*> titles[] { { "CATEGORY", &categoryColumn }, { "SUBCATEGORY", &subcategoryColumn },
                                                     { "PRESET", &presetColumn } };
    for (const auto& [title, column] : titles)
        g.drawText (title, column->getX(), column->getY() - 16, column->getWidth(), 16, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (statusText.isNotEmpty() ? dimText : totalText));
    g.setFont (plainFont (12.0f));
    g.drawText (statusLine(), statusBounds(), juce::Justification::centredRight, true);
}
} // namespace lumvar::ui
