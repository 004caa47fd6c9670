#include "core/RoutingIds.h"

namespace lumvar
{
juce::String routeStartId (int slot) { return "route." + juce::String (slot) + ".start"; }
} // namespace lumvar
