#pragma once

#include <juce_core/juce_core.h>

namespace lumvar::ui
{
/** The one-line tooltip of a slot-panel control that has none of its own: its label, ": " and what the control
    does, found from the effect key and the last name of the identifier ("slot.N.<key>. ... .<name>"), first for
    that effect, then for the name alone. Empty when neither is known or the identifier has fewer than four
    parts. */
juce::String controlDescription (const juce::String& parameterId, const juce::String& label);
} // namespace lumvar::ui
