#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace lumvar::ui
{
/** One slot at a time, for the wide layout: arrows, the slot's name and colour, and a dot per slot. Driven by
    taps and horizontal swipes, so it works with a finger. */
class SlotPager : public juce::Component, private FrameTimer
{
public:
    explicit SlotPager (int slotCount);
    ~SlotPager() override;

    std::function<juce::String (int slot)> nameOfSlot;
    std::function<juce::Colour (int slot)> colourOfSlot;
    std::function<bool (int slot)> isSlotOn;
    std::function<void (int slot)> onSelectSlot;
    std::function<void (int slot)> onChooseEffect;
    std::function<void (int slot)> onToggleSlot;

    /** Shows a slot without calling back. */
    void setSlot (int slot);
    /** Shows a slot and calls onSelectSlot when it changed. */
    void select (int slot);
    int getSlot() const noexcept { return current; }

    struct Layout
    {
        juce::Rectangle<float> previous, next, icon, name, dots;
    };
    Layout layout() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    struct Shown
    {
        juce::String name;
        juce::uint32 colour = 0;
        bool on = false;
        bool operator== (const Shown&) const = default;
    };

    void timerCallback() override;
    void updateTimer();
    /** Every slot's name, colour and switch as the callbacks report them now. */
    std::vector<Shown> readSlots() const;
    juce::String nameOf (int slot) const;
    juce::Colour colourOf (int slot) const;
    bool isOn (int slot) const;
    int clampSlot (int slot) const noexcept { return juce::jlimit (0, juce::jmax (0, count - 1), slot); }

    const int count;
    int current = 0;
    bool swiped = false;
    std::vector<Shown> lastShown;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotPager)
};
} // namespace lumvar::ui
