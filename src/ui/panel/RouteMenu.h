#pragma once

#include "modulation/ModMatrix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The amount of a route added from the menu. */
constexpr float defaultRouteAmount = 0.2f;

/** What one route menu listed. Menus are asynchronous: by the time a result arrives a preset load or another
    editor may have changed the routes, so a removal acts only on the very route or row the menu showed. */
struct RouteMenuListing
{
    struct Row
    {
        int index = -1;
        juce::String dest;
        bool gate = false;
        int length = 0;
    };

    std::vector<std::pair<int, ModMatrix::Route>> routes;   // route index as listed, and the route
    std::vector<Row> rows;
};

/** Appends the modulation items for one destination parameter to the menu: the routes and sequencer rows that
    move it, each with a removal item, then the sources that can be added. Identifiers 1..8, 100..163, 200,
    300..363, 400 and 401 are taken; keep the listing for `applyRouteMenuResult`. */
[[nodiscard]] RouteMenuListing fillRouteMenu (juce::PopupMenu& menu, ModulationEngine& engine,
                                              const juce::String& destination, bool allowSlotEnvelopes);

/** Carries out a result of a menu filled by `fillRouteMenu`. False for a dismissed menu (0) and for results
    outside the route menu's identifiers; true otherwise, also when there was nothing to do. With an undo
    manager, the edit is one named undo step. */
bool applyRouteMenuResult (int result, ModulationEngine& engine, const juce::String& destination,
                           const RouteMenuListing& listed, juce::UndoManager* undo = nullptr);

/** The whole exchange for a control: fills a menu for the destination, shows it beside target and applies the
    result, unless target is gone by then. */
void showRouteMenuAsync (juce::Component& target, ModulationEngine& engine, const juce::String& destination,
                         bool allowSlotEnvelopes, juce::UndoManager* undo);

/** The menu's name of a route's source: "LFO 3", "Env 2", "Env A", "Seq 1". */
juce::String routeSourceName (const ModMatrix::Route& route);

// Route edits as named undo steps. Without an undo manager they are made directly. Undo and redo find their
// route again by its contents, so a route that changed meanwhile is left alone.
void addRouteAsStep (ModulationEngine& engine, const ModMatrix::Route& route, juce::UndoManager* undo,
                     const juce::String& stepName);
/** Removes the route at index when it still equals route, else the first route that does; none, nothing. */
void removeRouteAsStep (ModulationEngine& engine, int index, const ModMatrix::Route& route, juce::UndoManager* undo);
/** Records a route amount already changed live (a drag) from `from` to the route's current amount. */
void recordAmountStep (ModulationEngine& engine, int index, float from, juce::UndoManager* undo);

/** The index of the route that equals route (source, destination, target and amount), preferring index. */
int findSameRoute (const ModMatrix& matrix, int index, const ModMatrix::Route& route);
} // namespace lumvar::ui
