#include "ui/chain/ChainView.h"

#include "core/ParameterIds.h"

namespace lumvar::ui
{
ChainView::ChainView (juce::AudioProcessorValueTreeState& s, ModulationEngine& e) : state (s), engine (e) {}

ChainView::~ChainView() = default;

void ChainView::setSelectedSlot (int slot)
{
    if (slot == selectedSlot)
        return;
    selectedSlot = juce::jlimit (0, numSlots - 1, slot);
    repaint();
    if (onSlotSelected)
        onSlotSelected (selectedSlot);
}

void ChainView::setPage (Page p)
{
    if (p == page)
        return;
    page = p;
    repaint();
    if (onPageChanged)
        onPageChanged (page);
}

int ChainView::readSlotType (int slot) const
{
    if (auto* raw = state.getRawParameterValue (slotTypeId (slot)))
        return juce::jlimit (0, pid::numEffectTypes, (int) raw->load (std::memory_order_relaxed));
    return 0;
}

int ChainView::getSlotType (int slot) const { return readSlotType (slot); }

juce::Rectangle<int> ChainView::slotBounds (int slot) const
{
    const int c = (getWidth() - 16) / numSlots;
    if (slot < numSlots - 1)
        return { slot * (c + 2), 0, c, getHeight() };
    const int x = (numSlots - 1) * c + 16;
    return { x, 0, getWidth() - x, getHeight() };
}

void ChainView::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold));
    for (int i = 0; i < numSlots; ++i)
    {
        const auto tile = slotBounds (i);
        const bool selected = i == selectedSlot && page == effectPage;
        g.setColour (juce::Colour (0xff1a1b22));
        g.fillRect (tile);
        g.setColour (selected ? juce::Colour (0xffe0e2ea) : juce::Colour (0xff7e8290));
        g.drawText (juce::String (i + 1) + " " + effectDisplayName (readSlotType (i)), tile.reduced (7, 4),
                    juce::Justification::topLeft, true);
    }
}
} // namespace lumvar::ui
