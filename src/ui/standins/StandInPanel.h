#pragma once

#include "ui/look/OverlayDismiss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::ui
{
/** A plain panel that shows its name: what a component of the editor draws until its real drawing exists. */
class StandInPanel : public juce::Component
{
public:
    explicit StandInPanel (const juce::String& name);
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPanel)
};

/** What an overlay draws until its real drawing exists: the editor dimmed, and a card in the middle that shows
    the overlay's name. Escape or a press off the card hides it and then calls `onClose`. */
class StandInOverlay : public juce::Component
{
public:
    explicit StandInOverlay (const juce::String& name);
    void paint (juce::Graphics&) override;

    /** The card, in the overlay's coordinates. */
    juce::Rectangle<int> getCardBounds() const;

    std::function<void()> onClose;

private:
    OverlayDismiss dismiss;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInOverlay)
};
} // namespace lumvar::ui
