/*
 * Hints are stored in the owner's property set under a key built from the item id, and a single
 * static record follows the highlighted item as menus draw, so its owner and id lead back to the
 * hint.
 */
#include "ui/look/MenuHints.h"

namespace lumvar::ui
{
juce::Identifier menuHintId (int itemId)
{
    return juce::Identifier ("menuHint" + juce::String (itemId));
}

void setMenuHint (juce::Component& owner, int itemId, const juce::String& text)
{
    owner.getProperties().set (menuHintId (itemId), text);
}

void setMenuHints (juce::ComboBox& box, const juce::StringArray& hints)
{
    const auto n = juce::jmin (box.getNumItems(), hints.size());
    for (int i = 0; i < n; ++i)
        if (hints[i].isNotEmpty())
            box.getProperties().set (menuHintId (box.getItemId (i)), hints[i]);
}

HighlightedMenuItem& highlightedMenuItem()
{
    static HighlightedMenuItem record;
    return record;
}

void recordMenuItem (bool isHighlighted, const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    auto& record = highlightedMenuItem();
    auto* owner = options.getTargetComponent();

    if (isHighlighted && item.isEnabled && ! item.isSeparator && ! item.isSectionHeader)
    {
        record.owner = owner;
        record.menuWindow = juce::Component::getCurrentlyModalComponent (0);
        record.itemId = item.itemID;
        record.text = item.text;
    }
    else if (record.owner.get() == owner && record.itemId == item.itemID && record.text == item.text)
    {
        // Only the item that holds the record may clear it; otherwise any other unhighlighted item
        // drawn later in the same pass would wipe the highlight.
        record.clear();
    }
}
} // namespace lumvar::ui
