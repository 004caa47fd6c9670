/*
 * Builds the parameter id strings of slot routing and splits by joining fixed words and decimal
 * indices with dots, so slot 3 gives "route.3.branch" and split 2 with branch 1 gives
 * "split.2.level.1".
 */
#include "core/RoutingIds.h"

namespace lumvar
{
namespace
{
juce::String splitPrefix (int split) { return "split." + juce::String (split) + "."; }
} // namespace

juce::String routeBranchId (int slot) { return "route." + juce::String (slot) + ".branch"; }
juce::String routeStartId (int slot) { return "route." + juce::String (slot) + ".start"; }
juce::String splitModeId (int split) { return splitPrefix (split) + "mode"; }
juce::String splitLevelId (int split, int branch) { return splitPrefix (split) + "level." + juce::String (branch); }
juce::String splitCrossoverId (int split, int index) { return splitPrefix (split) + "crossover." + juce::String (index); }
} // namespace lumvar
