#pragma once

#include <juce_core/juce_core.h>

namespace lumvar
{
// Stored in saved states and presets: the forms never change. N is the slot index at which a split starts.
/** "route." + slot + ".branch": the branch a slot sits on, 0 for the main path. */
juce::String routeBranchId (int slot);
/** "route." + slot + ".start": the switch that makes a slot start a split. */
juce::String routeStartId (int slot);
/** "split." + N + ".mode". */
juce::String splitModeId (int split);
/** "split." + N + ".level." + branch, branch 0..2. */
juce::String splitLevelId (int split, int branch);
/** "split." + N + ".crossover." + index, index 0..1. */
juce::String splitCrossoverId (int split, int index);
} // namespace lumvar
