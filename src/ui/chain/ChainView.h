#pragma once

#include "core/EffectTypes.h"
#include "ui/standins/AnimatedIcon.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The chain strip: one tile per slot. It also remembers which editor page is showing. */
class ChainView : public juce::Component
{
public:
    enum Page : int
    {
        effectPage = 0,
        routingPage = 1,
        sequencePage = 2,
        lfoPage = 3
    };

    ChainView (juce::AudioProcessorValueTreeState& state, ModulationEngine&);
    ~ChainView() override;

    std::function<void (int slot)> onSlotSelected;
    std::function<void (Page)> onPageChanged;
    std::function<void (int slot)> onSlotTypeChanged;
    std::function<void (int from, int to)> onSwapSlots;
    std::function<void (int slot)> onOpenPicker;
    std::function<int (int slot)> filterVariantOf;
    std::function<std::unique_ptr<AnimatedIcon> (int slot, pid::EffectType type)> iconMaker;
    std::function<void (int slot)> onOpenGateRow;

    /** Selects a slot (limited to 0..8); calls onSlotSelected only when the selection changes. */
    void setSelectedSlot (int slot);
    int getSelectedSlot() const noexcept { return selectedSlot; }

    /** Shows a page; calls onPageChanged only when the page changes. */
    void setPage (Page);
    Page getPage() const noexcept { return page; }

    /** The slot's effect type as the strip last read it, 0 to 87. */
    int getSlotType (int slot) const;
    /** The slot's "type" value truncated and limited to 0..87; 0 when the parameter is missing. */
    int readSlotType (int slot) const;

    juce::Rectangle<int> slotBounds (int slot) const;

    void paint (juce::Graphics&) override;

private:
    juce::AudioProcessorValueTreeState& state;
    ModulationEngine& engine;
    int selectedSlot = 0;
    Page page = effectPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainView)
};
} // namespace lumvar::ui
