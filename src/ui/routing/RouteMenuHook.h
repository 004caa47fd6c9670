#pragma once

#include "modulation/ModulationEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The shared route menu lives with the effect panel's controls; until that is built the routing page's
// menus simply offer no modulation items.
#if __has_include("ui/panel/RouteMenu.h")
    #include "ui/panel/RouteMenu.h"
    #define LUMVARA_ROUTING_HAS_ROUTE_MENU 1
#else
    #define LUMVARA_ROUTING_HAS_ROUTE_MENU 0
#endif

namespace lumvar::ui::routingMenu
{
inline void addModulationItems (juce::PopupMenu& menu, ModulationEngine& engine, const juce::String& destination)
{
#if LUMVARA_ROUTING_HAS_ROUTE_MENU
    fillRouteMenu (menu, engine, destination, false);
#else
    juce::ignoreUnused (menu, engine, destination);
#endif
}

inline bool applyModulationResult (int result, ModulationEngine& engine, const juce::String& destination)
{
#if LUMVARA_ROUTING_HAS_ROUTE_MENU
    return applyRouteMenuResult (result, engine, destination);
#else
    juce::ignoreUnused (result, engine, destination);
    return false;
#endif
}
} // namespace lumvar::ui::routingMenu
