#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** The accent of components that sit in no accented panel. */
inline constexpr juce::uint32 defaultAccent = 0xff5aa9ff;

/** Stores the colour on c; c and every descendant without an accent of its own draw with it. */
void setAccent (juce::Component& c, juce::Colour colour);

/** The accent of the nearest of c and its parents that carries one, else the default blue. */
juce::Colour accentOf (const juce::Component* c);

/** The colour a control shows its value in: the accent, or the neutral grey with "neutral";
    dimmed when the control or a parent is disabled. */
juce::Colour controlColour (const juce::Component& c);
} // namespace lumvar::ui
