#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** The property key under which a component keeps the hint of one item of its popup menu. */
juce::Identifier menuHintId (int itemId);

/** Gives the item of owner's menu a one-line hint, shown while the item is highlighted. */
void setMenuHint (juce::Component& owner, int itemId, const juce::String& text);

/** Hints for a combo box's items by index; extra hints are ignored, empty ones leave their item without. */
void setMenuHints (juce::ComboBox& box, const juce::StringArray& hints);

/** The popup-menu item highlighted last, as the look-and-feel drew it. */
struct HighlightedMenuItem
{
    juce::WeakReference<juce::Component> owner;      // the component the menu was shown for
    juce::WeakReference<juce::Component> menuWindow; // the modal menu window when the item was drawn
    int itemId = 0;
    juce::String text;

    void clear() { *this = {}; }
    bool isEmpty() const { return owner == nullptr && menuWindow == nullptr && itemId == 0 && text.isEmpty(); }
};

/** The one record of the process (message thread only). */
HighlightedMenuItem& highlightedMenuItem();

/** Follows the highlight as a menu draws its items: a highlighted selectable item takes the record,
    and the item that held it gives it up when drawn unhighlighted. */
void recordMenuItem (bool isHighlighted, const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options);
} // namespace lumvar::ui
