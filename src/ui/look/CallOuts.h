#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lumvar::ui
{
/** Opens a call-out box that owns its content and points at `target`, given in `parent`'s coordinates; the
    box lives inside `parent` and closes on Escape or a click outside it. JUCE leaves the arrow out when the
    target's centre lies so near the parent's edge that the arrow would run into the box's rounded corner (the
    Menu button at the window's right edge), so the target is narrowed, within itself, until the arrow fits. */
juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                 juce::Component& parent);

/** The part of `target` whose centre keeps at least `margin` pixels from the edges of `area` along one axis (x
    for a box above or below the target, whose arrow is vertical), as far as the target allows; the target
    itself when its centre already does. */
juce::Rectangle<int> narrowedTarget (juce::Rectangle<int> target, juce::Rectangle<int> area, int margin, bool alongX);
} // namespace lumvar::ui
