#pragma once

#include <juce_core/juce_core.h>

namespace lumvar
{
/** "route." + slot + ".start": the switch that makes a slot start a split. */
juce::String routeStartId (int slot);
} // namespace lumvar
