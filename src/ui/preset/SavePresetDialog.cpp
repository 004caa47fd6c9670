/*
 * Runs the overlay for saving a user preset, under a new name or over an existing one.
 * prefillFromCurrent fills the fields and shows the card; typing in the name runs refreshButtons,
 * which sets matchIndex and saveName, the state that the layout and both save actions rely on. The
 * text fields are built on demand, and hiding the dialog keeps their text and drops them later. A
 * successful save closes the dialog before calling onSaved, while a failed one leaves it open.
 */
#include "ui/preset/SavePresetDialog.h"

#include "processor/PresetManager.h"
#include "ui/look/MenuHints.h"

namespace lumvar::ui
{
namespace
{
constexpr int cardWidth = 460;

void styleEditor (juce::TextEditor& editor, int rightBorder)
{
    editor.setFont (juce::Font (16.0f));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setBorder ({ 0, 12, 0, rightBorder });
    editor.setIndents (0, 0);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff13141a));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe0e2ea));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffe0e2ea));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff23354c));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff365e8c));
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff5aa9ff));
}

bool plainReturn (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::returnKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}
} // namespace

juce::Font SavePresetDialog::labelFont (float size, bool bold)
{
    juce::Font font (size, bold ? juce::Font::bold : juce::Font::plain);
    // The extra spacing is a fraction of the font height: 0.12 at size 16 adds about 1.9 pixels
    // per letter.
    font.setExtraKerningFactor (0.12f);
    return font;
}

void SavePresetDialog::ActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const bool enabled = isEnabled();
    const auto colour = juce::Colour (accent);
    // Share of the accent mixed into the dark fill. Disabled wins over pressed, and pressed over
    // hover.
    const float mix = ! enabled ? 0.07f : down ? 0.34f : highlighted ? 0.26f : 0.18f;
    g.setColour (juce::Colour (0xff21232c).interpolatedWith (colour, mix));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colour (0xff13141a));
    g.drawRoundedRectangle (area, 5.0f, 2.0f);
    g.setColour (colour.withAlpha (! enabled ? 0.3f : highlighted ? 1.0f : 0.85f));
    g.setFont (labelFont (12.0f, true));
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (10, 0), juce::Justification::centred, 1);
}

SavePresetDialog::SavePresetDialog (PresetManager& presets) : manager (presets)
{
    setWantsKeyboardFocus (true);
    categoriesButton.useLookAndFeelBackground = false;
    categoriesButton.setTooltip ("Choose an existing category: yours, or one of the library's");
    cancelButton.setButtonText ("CANCEL");

    categoriesButton.onClick = [this] { showCategoryMenu(); };
    saveButton.onClick = [this] { saveAsNew(); };
    overwriteButton.onClick = [this] { overwrite(); };
    cancelButton.onClick = [this] { close(); };

    for (auto* child : std::initializer_list<juce::Component*> { &categoriesButton, &saveButton, &overwriteButton,
                                                                 &cancelButton })
        addAndMakeVisible (child);
    setVisible (false);
}

// Returns the existing fields or builds them from the kept text. The false given to setText sends
// no change message, so the buttons are not recomputed here; a caller that changes the name has to
// run refreshButtons itself.
SavePresetDialog::Fields& SavePresetDialog::makeFields()
{
    if (fields != nullptr)
        return *fields;
    fields = std::make_unique<Fields>();
    auto& nameEditor = fields->name;
    auto& categoryEditor = fields->category;
    styleEditor (nameEditor, 12);
    // The wide right border keeps the text clear of the 36-pixel category button: the field spans
    // x 114 to 410 on the card and the button 374 to 410.
    styleEditor (categoryEditor, 36);
    nameEditor.setInputRestrictions (64);
    categoryEditor.setInputRestrictions (64);
    categoryEditor.setTextToShowWhenEmpty ("None", juce::Colour (0x997e8290));
    nameEditor.setText (keptName, false);
    categoryEditor.setText (keptCategory, false);
    nameEditor.onTextChange = [this] { refreshButtons(); };
    // Return and Escape travel on from either editor to the dialog's own keys, which take them only without
    // Shift, Ctrl or Alt.
    int order = 0;
    for (auto* editor : { &nameEditor, &categoryEditor })
    {
        editor->setEscapeAndReturnKeysConsumed (false);
        // Below the category button, which lies over the category field's right end.
        addAndMakeVisible (editor, order++);
    }
    // The new editors have no bounds until the layout runs again.
    resized();
    return *fields;
}

void SavePresetDialog::dropFields()
{
    if (fields == nullptr)
        return;
    // Both texts are copied before the reset, which destroys the editors and ends any reference to
    // them.
    keptName = fields->name.getText();
    keptCategory = fields->category.getText();
    fields.reset();
}

// Reads the live field, or the kept text once the fields are gone, so callers need not know which
// state the dialog is in.
juce::String SavePresetDialog::categoryText() const
{
    return fields != nullptr ? fields->category.getText() : keptCategory;
}

void SavePresetDialog::visibilityChanged()
{
    if (isVisible())
    {
        makeFields();
        return;
    }
    // Closing runs inside the fields' own key and click handling: they go once that has returned.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SavePresetDialog> (this)]
    {
        // The dialog may have been deleted or shown again before this message arrives; in the
        // second case the fields are in use and must stay.
        if (safe != nullptr && ! safe->isVisible())
            safe->dropFields();
    });
}

SavePresetDialog::~SavePresetDialog() = default;

juce::Rectangle<int> SavePresetDialog::cardBounds() const
{
    // A name match adds 42 pixels for the overwrite row, the distance between the button rows at y
    // 180 and 222. In a 1000 by 640 dialog the card sits at (270, 204) without a match and at
    // (270, 183) with one.
    const int height = matchIndex >= 0 ? 274 : 232;
    return { (getWidth() - cardWidth) / 2, (getHeight() - height) / 2, cardWidth, height };
}

void SavePresetDialog::resized()
{
    const auto card = cardBounds();
    // Turns card-relative positions into dialog coordinates: with the card at (270, 183), the save
    // button's (18, 180) becomes (288, 363).
    const auto at = [&] (int x, int y, int w, int h) { return juce::Rectangle<int> (card.getX() + x, card.getY() + y, w, h); };
    if (fields != nullptr)
    {
        fields->name.setBounds (at (114, 62, 296, 36));
        fields->category.setBounds (at (114, 108, 296, 36));
    }
    categoriesButton.setBounds (at (374, 108, 36, 36));
    saveButton.setBounds (at (18, 180, 286, 34));
    overwriteButton.setBounds (at (18, 222, 286, 34));
    // Cancel stays in the lowest visible row: beside the overwrite button on a match, otherwise
    // beside the save button.
    cancelButton.setBounds (matchIndex >= 0 ? at (312, 222, 130, 34) : at (312, 180, 130, 34));
}

void SavePresetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xbf13141a));
    const auto card = cardBounds();
    g.setColour (juce::Colour (0xff1a1b22));
    g.fillRoundedRectangle (card.toFloat(), 8.0f);

    g.setColour (juce::Colour (0xffe0e2ea));
    g.setFont (labelFont (16.0f, false));
    g.drawText ("SAVE PRESET", card.withHeight (44), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff21232c));
    g.fillRect (card.getX(), card.getY() + 44, cardWidth, 118);

    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (labelFont (11.0f, true));
    g.drawText ("NAME", card.getX() + 18, card.getY() + 62, 82, 36, juce::Justification::centredRight, true);
    g.drawText ("CATEGORY", card.getX() + 18, card.getY() + 108, 82, 36, juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0xff2a2c36));
    // The half-pixel inset puts the one-pixel outline on whole pixels. 459 is cardWidth less 1 and
    // has to change with it.
    g.drawRoundedRectangle ((float) card.getX() + 0.5f, (float) card.getY() + 0.5f, 459.0f, (float) card.getHeight() - 1.0f,
                            8.0f, 1.0f);
}

// An empty or blank name gives matchIndex -1 and an empty saveName, which disables saving. The
// name is trimmed before both lookups, so surrounding spaces neither hide a match nor end up in
// the saved name.
void SavePresetDialog::refreshButtons()
{
    const auto name = (fields != nullptr ? fields->name.getText() : keptName).trim();
    matchIndex = name.isNotEmpty() ? manager.findByName (name) : -1;
    saveName = name.isNotEmpty() ? manager.uniqueName (name) : juce::String();
    saveButton.setEnabled (name.isNotEmpty());

    if (matchIndex < 0)
        saveButton.setButtonText ("SAVE");
    else
    {
        // The label shows saveName, not the typed text, because that is the name saveAsNew will
        // write.
        saveButton.setButtonText ("SAVE AS \"" + saveName + "\"");
        const auto* match = manager.presetAt (matchIndex);
        // A missing entry is treated like a factory preset, so match is only dereferenced below
        // when it is set.
        if (match == nullptr || match->factory)
        {
            overwriteButton.setEnabled (false);
            overwriteButton.setButtonText ("CANNOT OVERWRITE FACTORY PRESET");
        }
        else
        {
            overwriteButton.setEnabled (true);
            overwriteButton.setButtonText ("OVERWRITE \"" + match->name + "\"");
        }
    }
    overwriteButton.setVisible (matchIndex >= 0);
    // matchIndex changes the card's height and moves the cancel button, so layout and painting
    // both have to follow it.
    resized();
    repaint();
}

void SavePresetDialog::saveAsNew()
{
    // Return also leads here and does not go through the disabled button, so the empty name is
    // turned away again.
    if (saveName.isEmpty())
        return;
    if (manager.saveUserPreset (saveName, categoryText().trim()))
    {
        close();
        if (onSaved)
            onSaved();
    }
}

void SavePresetDialog::overwrite()
{
    // refreshButtons disables this button for a factory match, and the test here refuses the call
    // in that state too.
    if (! overwriteButton.isEnabled())
        return;
    if (manager.overwriteUserPreset (matchIndex, categoryText().trim()))
    {
        close();
        if (onSaved)
            onSaved();
    }
}

// Without a current preset the category starts empty. A factory preset's category is taken as it
// stands, a user preset's goes through stripUserPrefix first.
void SavePresetDialog::prefillFromCurrent()
{
    const auto* current = manager.presetAt (manager.getCurrentIndex());
    juce::String category;
    if (current != nullptr)
        category = current->factory ? current->category : PresetManager::stripUserPrefix (*current);

    auto& f = makeFields();
    f.name.setText (manager.currentPresetName(), false);
    f.category.setText (category, false);
    // The texts were set silently, so the match and the buttons are brought up to date by hand
    // before the card appears.
    refreshButtons();
    setVisible (true);
    toFront (false);
    // JUCE expects a component to be on screen before it takes the keyboard focus, which
    // setVisible alone does not ensure when a parent is hidden.
    if (isShowing())
        f.name.grabKeyboardFocus();
    f.name.selectAll();
}

// Item 1 means no category, and item k + 2 stands for listed[k], which holds full paths. With two
// user categories followed by library entries "Bass" and "Bass/Sub", the ids are 2, 3, 4 and 5,
// and choosing 5 gives listed[3], "Bass/Sub".
juce::PopupMenu SavePresetDialog::buildCategoryMenu (juce::StringArray& listed) const
{
    const auto current = categoryText().trim();
    juce::PopupMenu menu;
    listed.clear();
    menu.addItem (1, "None", true, current.isEmpty());

    const auto mine = manager.userCategories();
    if (! mine.isEmpty())
    {
        menu.addSectionHeader ("Your categories");
        for (const auto& category : mine)
        {
            menu.addItem ((int) listed.size() + 2, category, true, category == current);
            listed.add (category);
        }
    }

    const auto library = manager.factoryCategories();
    if (! library.isEmpty())
    {
        menu.addSectionHeader ("Library categories");
        // First path parts without duplicates, in library order; each becomes one submenu even if
        // its categories are not adjacent in the library list.
        juce::StringArray tops;
        for (const auto& category : library)
        {
            const auto top = category.upToFirstOccurrenceOf ("/", false, false);
            if (! tops.contains (top))
                tops.add (top);
        }
        for (const auto& top : tops)
        {
            juce::PopupMenu sub;
            bool holdsCurrent = false;
            for (const auto& category : library)
                if (category.upToFirstOccurrenceOf ("/", false, false) == top)
                {
                    // Only the label is shortened: "Bass/Sub" shows as "Sub" inside "Bass", while
                    // a category without a slash appears under its own name.
                    const auto shown = category.containsChar ('/') ? category.fromFirstOccurrenceOf ("/", false, false) : category;
                    sub.addItem ((int) listed.size() + 2, shown, true, category == current);
                    holdsCurrent = holdsCurrent || category == current;
                    listed.add (category);
                }
            // Ticks the submenu too, so the current category can be found without opening each
            // one.
            menu.addSubMenu (top, sub, true, nullptr, holdsCurrent);
        }
    }
    return menu;
}

// A dismissed menu answers 0 and changes nothing. The category has no bearing on the name match,
// so the buttons need no refresh.
void SavePresetDialog::categoryChosen (int result, const juce::StringArray& listed)
{
    if (result == 1)
        makeFields().category.setText ({}, false);
    else if (result >= 2 && result - 2 < listed.size())
        makeFields().category.setText (listed[result - 2], false);
}

void SavePresetDialog::showCategoryMenu()
{
    juce::StringArray listed;
    auto menu = buildCategoryMenu (listed);
    auto& categoryEditor = makeFields().category;
    // Hints are keyed by item id, so these numbers must stay in step with buildCategoryMenu.
    setMenuHint (categoryEditor, 1, "Save without a category: listed under User only");
    for (int k = 0; k < listed.size(); ++k)
        setMenuHint (categoryEditor, k + 2, "Save in " + listed[k]);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&categoryEditor)
                            .withMinimumWidth (categoryEditor.getWidth()),
                        [safe = juce::Component::SafePointer<SavePresetDialog> (this), listed] (int result)
    {
        // The captured copy of listed is the one the menu was built from, so its ids still fit if
        // the manager's categories change meanwhile.
        if (safe != nullptr)
            safe->categoryChosen (result, listed);
    });
}

bool SavePresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (OverlayDismiss::isPlainEscape (key))
    {
        close();
        return true;
    }
    if (plainReturn (key))
    {
        // Return saves as new even when overwriting is offered, and the key is consumed even if
        // nothing was saved.
        saveAsNew();
        return true;
    }
    return false;
}

void SavePresetDialog::mouseDown (const juce::MouseEvent& e)
{
    if (dismiss.isOutsidePanel (e.getPosition()))
        close();
}
} // namespace lumvar::ui
