#pragma once

#include <juce_core/juce_core.h>

namespace lumvar::ui::style
{
/** Names of the entries in a component's property set that steer how the look-and-feel draws it.
    A missing entry reads as false, 0 or the empty text. */
inline const juce::Identifier accent { "accent" };       // 64-bit integer holding an ARGB; inherited by descendants
inline const juce::Identifier neutral { "neutral" };     // bool: value colour is the neutral grey, not the accent
inline const juce::Identifier justify { "justify" };     // text: "centred", "right", else left
inline const juce::Identifier compact { "compact" };     // bool: narrow combo box, arrow at the right edge
inline const juce::Identifier master { "master" };       // bool: the grey style of the master section
inline const juce::Identifier knobStyle { "knobStyle" }; // text: "master" draws the master knob
inline const juce::Identifier inactive { "inactive" };   // bool: a master knob drawn dimmed
inline const juce::Identifier choice { "choice" };       // bool: pill-shaped choice button with a hover fade
inline const juce::Identifier solid { "solid" };         // bool: flat filled button
inline const juce::Identifier corner { "corner" };       // number: corner radius of a standard or master button
inline const juce::Identifier stacked { "stacked" };     // bool: "A → B" drawn as two lines with an arrow between
inline const juce::Identifier smallToggle { "small" };   // bool: smaller toggle dot and font
inline const juce::Identifier valueLeft { "valueLeft" }; // bool: left-justified slider value box

/** True when the property exists and reads as true. */
inline bool flag (const juce::NamedValueSet& properties, const juce::Identifier& key)
{
    if (auto* v = properties.getVarPointer (key))
        return static_cast<bool> (*v);
    return false;
}
} // namespace lumvar::ui::style
