/*
 * Builds the modulation menu for one destination parameter and turns the picked item into an edit
 * of the modulation matrix or the sequencer. fillRouteMenu() gives out the item ids and returns a
 * listing of what it showed; applyRouteMenuResult() decodes the id with the same constants and
 * removes only what that listing holds. Edits are undoable actions run through perform(), and they
 * find their route or row again by its contents, because indices shift as others come and go. The
 * actions keep references to the matrix or the engine, which therefore have to outlive the undo
 * history.
 */
#include "ui/panel/RouteMenu.h"

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"

#include <array>

namespace lumvar::ui
{
namespace
{
using Route = ModMatrix::Route;

// Ids are a first id plus an index: route 5 is 105 and row 5 is 305. The ranges must not overlap,
// and 0 is left for a dismissed menu.
constexpr int firstLfoId = 1, lastLfoId = 8;
constexpr int firstRemoveRouteId = 100, lastRemoveRouteId = 163;
constexpr int sequencerRowId = 200;
constexpr int firstRemoveRowId = 300, lastRemoveRowId = 363;
// B has to follow A directly, because the id's distance from A is used as 0 or 1 in the source
// index.
constexpr int slotEnvAId = 400, slotEnvBId = 401;

bool sameRoute (const Route& a, const Route& b)
{
    // The amount must match exactly, so a route whose amount was changed since counts as a
    // different one.
    return a.sourceKind == b.sourceKind && a.sourceIndex == b.sourceIndex && a.dest == b.dest
        && a.targetIndex == b.targetIndex && a.amount == b.amount;
}

bool sameRow (const Sequencer::Row& r, const RouteMenuListing::Row& listed)
{
    return r.dest == listed.dest && r.gate == listed.gate && r.length == listed.length;
}

// Trying the listed place first matters when two rows look alike: the one shown is then preferred
// to the first match.
int findSameRow (const Sequencer& seq, const RouteMenuListing::Row& listed)
{
    if (listed.index >= 0 && listed.index < seq.rowCount() && sameRow (seq.getRow (listed.index), listed))
        return listed.index;
    for (int i = 0; i < seq.rowCount(); ++i)
        if (sameRow (seq.getRow (i), listed))
            return i;
    return -1;
}

/** Runs an action as its own named step, or directly without an undo manager. */
void perform (juce::UndoManager* undo, std::unique_ptr<juce::UndoableAction> action, const juce::String& name)
{
    if (undo == nullptr)
    {
        action->perform();
        return;
    }
    // The undo manager refuses new actions while it undoes or redoes one.
    if (undo->isPerformingUndoRedo())
        return;
    undo->beginNewTransaction (name);
    // The undo manager takes ownership. The empty transaction after it keeps later edits out of
    // this step.
    undo->perform (action.release());
    undo->beginNewTransaction();
}

struct AddRoute : juce::UndoableAction
{
    AddRoute (ModMatrix& m, Route r) : matrix (m), route (std::move (r)) {}
    // A negative index means that nothing was added; returning false then keeps the action out of
    // the undo history.
    bool perform() override { return (index = matrix.addRoute (route)) >= 0; }
    bool undo() override
    {
        matrix.removeRoute (findSameRoute (matrix, index, route));
        return true;
    }
    ModMatrix& matrix;
    Route route;
    int index = -1;
};

struct RemoveRoute : juce::UndoableAction
{
    RemoveRoute (ModMatrix& m, int i, Route r) : matrix (m), route (std::move (r)), index (i) {}
    bool perform() override
    {
        const int found = findSameRoute (matrix, index, route);
        if (found < 0)
            return false;
        index = found;
        matrix.removeRoute (found);
        return true;
    }
    bool undo() override
    {
        if (matrix.numRoutes() >= ModMatrix::maxRoutes)
            return false;
        auto core = matrix.copyCore();
        // Limited in case the list has become shorter: index 5 with three routes left inserts at
        // 3, the end. The edit is made on a copy, which is then published whole.
        core->routes.insert (core->routes.begin() + juce::jlimit (0, (int) core->routes.size(), index), route);
        matrix.publish (std::move (core));
        return true;
    }
    ModMatrix& matrix;
    Route route;
    int index;
};

// Records a change that has already been made. The first perform() only clears alreadyLive; later
// calls, which are redos, set the amount. From 0.2 to 0.5, undo looks for the route at 0.5 and
// sets 0.2, and redo the reverse.
struct SetAmount : juce::UndoableAction
{
    SetAmount (ModMatrix& m, int i, Route r, float to) : matrix (m), route (std::move (r)), index (i), target (to) {}
    bool perform() override
    {
        if (std::exchange (alreadyLive, false))
            return true;
        return change (route.amount, target);
    }
    bool undo() override { return change (target, route.amount); }
    bool change (float from, float to)
    {
        auto expected = route;
        expected.amount = from;
        const int found = findSameRoute (matrix, index, expected);
        if (found >= 0)
        {
            index = found;
            matrix.setAmount (found, to);
        }
        // True also when the route wasn't found: a false result from undo or redo would make the
        // undo manager clear its history.
        return true;
    }
    ModMatrix& matrix;
    Route route;   // amount: the amount before
    int index;
    float target;
    bool alreadyLive = true;
};

struct AddRow : juce::UndoableAction
{
    AddRow (ModulationEngine& e, juce::String d) : engine (e), dest (std::move (d)) {}
    bool perform() override
    {
        // An existing row is found, not added: then there is nothing to undo.
        if (engine.getSequencer().findRow (dest) >= 0)
            return false;
        row = engine.addSequencerRow (dest);
        return row >= 0;
    }
    bool undo() override
    {
        auto& seq = engine.getSequencer();
        // Rows may have been moved since, so the remembered place counts only while it still holds
        // the same destination; otherwise the destination is looked up.
        seq.removeRow (row >= 0 && row < seq.rowCount() && seq.getRow (row).dest == dest ? row : seq.findRow (dest));
        return true;
    }
    ModulationEngine& engine;
    juce::String dest;
    int row = -1;
};

struct RemoveRow : juce::UndoableAction
{
    RemoveRow (ModulationEngine& e, RouteMenuListing::Row r) : engine (e), listed (std::move (r)) {}
    bool perform() override
    {
        auto& seq = engine.getSequencer();
        const int found = findSameRow (seq, listed);
        if (found < 0)
            return false;
        listed.index = found;
        // Each scene's version of the row is copied before removal, since undo needs them all and
        // the menu's listing holds none of the steps.
        for (int s = 0; s < Sequencer::numScenes; ++s)
            scenes[(size_t) s] = seq.getRow (found, s);
        seq.removeRow (found);
        return true;
    }
    bool undo() override
    {
        auto& seq = engine.getSequencer();
        const int added = seq.addRow (listed.dest, engine.targetIndex (listed.dest));
        if (added < 0)
            return false;
        // The row is added at the end and then moved back. Removed from place 2 with five rows
        // left, it is added at 5 and moved to 2; with one row left it stays at 1.
        const int at = juce::jmin (listed.index, added);
        seq.moveRow (added, at);
        for (int s = 0; s < Sequencer::numScenes; ++s)
            seq.setRow (at, scenes[(size_t) s], s);
        return true;
    }
    ModulationEngine& engine;
    RouteMenuListing::Row listed;
    std::array<Sequencer::Row, Sequencer::numScenes> scenes;
};
} // namespace

// Needed because indices shift: after route 1 is removed, the former route 2 has index 1. Checking
// index first picks the intended one of several equal routes.
int findSameRoute (const ModMatrix& matrix, int index, const Route& route)
{
    if (index >= 0 && index < matrix.numRoutes() && sameRoute (matrix.getRoute (index), route))
        return index;
    for (int i = 0; i < matrix.numRoutes(); ++i)
        if (sameRoute (matrix.getRoute (i), route))
            return i;
    return -1;
}

juce::String routeSourceName (const Route& route)
{
    switch (route.sourceKind)
    {
        case ModMatrix::lfoSource: return "LFO " + juce::String (route.sourceIndex + 1);
        case ModMatrix::envSource: return "Env " + juce::String (route.sourceIndex + 1);
        // Slot envelopes are numbered in pairs, so the remainder gives the letter: 6 is A and 7 is
        // B of slot index 3.
        case ModMatrix::slotEnvSource: return juce::String ("Env ") + (route.sourceIndex % 2 == 0 ? "A" : "B");
        default: return "Seq " + juce::String (route.sourceIndex + 1);
    }
}

RouteMenuListing fillRouteMenu (juce::PopupMenu& menu, ModulationEngine& engine, const juce::String& destination,
                                bool allowSlotEnvelopes)
{
    RouteMenuListing listed;
    auto& matrix = engine.getMatrix();
    for (int i = 0; i < matrix.numRoutes(); ++i)
        if (auto r = matrix.getRoute (i); r.dest == destination)
            listed.routes.emplace_back (i, std::move (r));

    auto& seq = engine.getSequencer();
    for (int i = 0; i < seq.rowCount(); ++i)
        if (const auto row = seq.getRow (i); row.dest == destination)
            listed.rows.push_back ({ i, row.dest, row.gate, (int) row.length });

    if (! listed.routes.empty() || ! listed.rows.empty())
    {
        menu.addSectionHeader ("Active routes");
        // An index past 63 would give an id outside the removal range, so such a route gets no
        // removal item.
        for (const auto& [index, route] : listed.routes)
            if (index <= lastRemoveRouteId - firstRemoveRouteId)
                menu.addItem (firstRemoveRouteId + index,
                              "Remove " + routeSourceName (route) + "   amt " + juce::String (route.amount, 2));
        for (const auto& row : listed.rows)
            if (row.index <= lastRemoveRowId - firstRemoveRowId)
                menu.addItem (firstRemoveRowId + row.index, "Remove Sequencer " + juce::String (row.gate ? "gate row" : "row")
                                                                + " (" + juce::String (row.length) + " steps)");
        menu.addSeparator();
        menu.addSectionHeader ("Add modulation");
    }

    for (int k = firstLfoId; k <= lastLfoId; ++k)
        menu.addItem (k, "LFO " + juce::String (k));
    menu.addSeparator();

    if (allowSlotEnvelopes && slotIndexOf (destination) >= 0)
    {
        menu.addItem (slotEnvAId, "Slot Env A");
        menu.addItem (slotEnvBId, "Slot Env B");
        menu.addSeparator();
    }
    menu.addItem (sequencerRowId, "Sequencer row");
    return listed;
}

bool applyRouteMenuResult (int result, ModulationEngine& engine, const juce::String& destination,
                           const RouteMenuListing& listed, juce::UndoManager* undo)
{
    auto& matrix = engine.getMatrix();
    const int target = engine.targetIndex (destination);

    if (result >= firstLfoId && result <= lastLfoId)
    {
        // A route without a target would be saved and listed yet move nothing.
        if (target >= 0)
            perform (undo, std::make_unique<AddRoute> (matrix, Route { ModMatrix::lfoSource, result - firstLfoId, destination, target, defaultRouteAmount }),
                     "Add LFO " + juce::String (result) + " modulation");
        return true;
    }
    if (result >= firstRemoveRouteId && result <= lastRemoveRouteId)
    {
        const int index = result - firstRemoveRouteId;
        for (const auto& [i, route] : listed.routes)
            if (i == index)
                removeRouteAsStep (engine, i, route, undo);
        return true;
    }
    if (result == sequencerRowId)
    {
        perform (undo, std::make_unique<AddRow> (engine, destination), "Add sequencer row");
        return true;
    }
    if (result >= firstRemoveRowId && result <= lastRemoveRowId)
    {
        for (const auto& row : listed.rows)
            if (row.index == result - firstRemoveRowId)
                perform (undo, std::make_unique<RemoveRow> (engine, row), "Remove sequencer row");
        return true;
    }
    if (result == slotEnvAId || result == slotEnvBId)
    {
        const int slot = slotIndexOf (destination);
        // For slot index 2, A gives source index 4 and B gives 5, matching routeSourceName().
        if (slot >= 0 && target >= 0)
            addRouteAsStep (engine, Route { ModMatrix::slotEnvSource, 2 * slot + (result - slotEnvAId), destination, target, defaultRouteAmount },
                            undo, result == slotEnvAId ? "Add slot envelope A modulation" : "Add slot envelope B modulation");
        return true;
    }
    return false;
}

void showRouteMenuAsync (juce::Component& target, ModulationEngine& engine, const juce::String& destination,
                         bool allowSlotEnvelopes, juce::UndoManager* undo)
{
    juce::PopupMenu menu;
    auto listed = fillRouteMenu (menu, engine, destination, allowSlotEnvelopes);
    // The menu outlives this call. The engine and the undo manager are captured without a guard of
    // their own, so both have to live as long as the opener; once it's gone, the result is
    // dropped.
    juce::Component::SafePointer<juce::Component> opener (&target);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [opener, &engine, destination, listed = std::move (listed), undo] (int result) {
                            if (opener != nullptr)
                                applyRouteMenuResult (result, engine, destination, listed, undo);
                        });
}

void addRouteAsStep (ModulationEngine& engine, const Route& route, juce::UndoManager* undo, const juce::String& stepName)
{
    perform (undo, std::make_unique<AddRoute> (engine.getMatrix(), route), stepName);
}

void removeRouteAsStep (ModulationEngine& engine, int index, const Route& route, juce::UndoManager* undo)
{
    perform (undo, std::make_unique<RemoveRoute> (engine.getMatrix(), index, route), "Remove " + routeSourceName (route) + " modulation");
}

// Call it after the drag, with from as the amount at its start. The current amount is taken as the
// target, and a drag that ends where it began leaves no step.
void recordAmountStep (ModulationEngine& engine, int index, float from, juce::UndoManager* undo)
{
    auto& matrix = engine.getMatrix();
    if (undo == nullptr || undo->isPerformingUndoRedo() || index < 0 || index >= matrix.numRoutes())
        return;
    auto before = matrix.getRoute (index);
    const float to = before.amount;
    if (to == from)
        return;
    before.amount = from;
    undo->beginNewTransaction ("Modulation amount");
    undo->perform (new SetAmount (matrix, index, std::move (before), to));
    undo->beginNewTransaction();
}
} // namespace lumvar::ui
