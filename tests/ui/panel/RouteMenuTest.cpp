/*
 * Checks the menu that adds and removes modulation for one parameter, mostly without opening it.
 * Filling the menu also returns a listing of the routes and rows it showed; applying a result
 * takes the chosen item id together with that listing, since the engine may have changed in
 * between. The fixture either does both steps at once or hands the listing to the test, which then
 * edits the matrix or sequencer before applying. Only the last test opens a real menu, to dismiss
 * it.
 */
#include "ui/panel/RouteMenu.h"

#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::ui;

namespace
{
const juce::String knob = "slot.3.filterclean.cutoff";
const juce::String gateSwitch = "slot.0.enabled";
const juce::String lfoRate = "lfo0.rate";
const juce::String noTarget = "slot.2.nothing.here";

/** A menu as one line per item: "id text", "---" for a separator, "[text]" for a header. */
std::vector<juce::String> lines (const juce::PopupMenu& menu)
{
    std::vector<juce::String> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.push_back ("---");
        else if (item.isSectionHeader)
            out.push_back ("[" + item.text + "]");
        else
        {
            // The menu has no greyed or ticked items, so id and text describe an item fully.
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            out.push_back (juce::String (item.itemID) + " " + item.text);
        }
    }
    return out;
}

// The expected "add" part of the menu, which varies only in the slot envelopes; these bring a
// separator of their own. Ids 1 to 8 are LFOs, 200 a sequencer row, 400 and 401 the envelopes of
// the parameter's slot.
std::vector<juce::String> addItems (bool slotEnvelopes)
{
    std::vector<juce::String> out;
    for (int k = 1; k <= 8; ++k)
        out.push_back (juce::String (k) + " LFO " + juce::String (k));
    out.push_back ("---");
    if (slotEnvelopes)
        out.insert (out.end(), { "400 Slot Env A", "401 Slot Env B", "---" });
    out.push_back ("200 Sequencer row");
    return out;
}

struct RouteMenuTest : ::testing::Test
{
    LumvarAudioProcessor p;
    ModulationEngine& engine = p.modulation;
    ModMatrix& matrix = engine.getMatrix();
    Sequencer& seq = engine.getSequencer();

    void SetUp() override { seq.clearAll(); }

    ModMatrix::Route route (int kind, int index, const juce::String& dest, float amount)
    {
        return { kind, index, dest, engine.targetIndex (dest), amount };
    }

    // Lists without applying. A test that passes listed can apply a result to that listing later,
    // after changing the engine.
    std::vector<juce::String> menuFor (const juce::String& dest, bool slotEnvelopes, RouteMenuListing* listed = nullptr)
    {
        juce::PopupMenu menu;
        auto l = fillRouteMenu (menu, engine, dest, slotEnvelopes);
        if (listed != nullptr)
            *listed = l;
        return lines (menu);
    }

    // Fills and applies in one go, so the listing matches the engine. Returns 1 when the id
    // belongs to the menu, which does not mean that anything changed.
    int apply (int result, const juce::String& dest, juce::UndoManager* undo = nullptr)
    {
        juce::PopupMenu menu;
        const auto listed = fillRouteMenu (menu, engine, dest, true);
        return applyRouteMenuResult (result, engine, dest, listed, undo) ? 1 : 0;
    }
};
} // namespace

TEST_F (RouteMenuTest, WithoutModulationOnlyTheSourcesToAdd)
{
    EXPECT_EQ (menuFor (knob, true), addItems (true));
    EXPECT_EQ (menuFor (knob, false), addItems (false));     // the routing page
    EXPECT_EQ (menuFor (lfoRate, true), addItems (false));   // not a slot parameter
}

TEST_F (RouteMenuTest, ActiveRoutesAndRowsComeFirst)
{
    // This route goes to another parameter but takes position 0 in the matrix. Removal ids are 100
    // plus the matrix position, so the first route listed for the switch is 101, not 100.
    matrix.addRoute (route (0, 0, knob, 0.5f));
    apply (2, gateSwitch);
    apply (200, gateSwitch);
    matrix.addRoute (route (3, 9, gateSwitch, -0.35f));   // envelope B of slot 4

    auto expected = std::vector<juce::String> { "[Active routes]", "101 Remove LFO 2   amt 0.20",
                                                "102 Remove Env B   amt -0.35", "300 Remove Sequencer gate row (16 steps)",
                                                "---", "[Add modulation]" };
    const auto add = addItems (true);
    expected.insert (expected.end(), add.begin(), add.end());
    EXPECT_EQ (menuFor (gateSwitch, true), expected);
}

TEST_F (RouteMenuTest, ResultsAddAndRemove)
{
    EXPECT_EQ (apply (1, knob), 1);
    // Adding a source twice makes a second route; the two are not merged.
    EXPECT_EQ (apply (1, knob), 1);
    ASSERT_EQ (matrix.numRoutes(), 2);
    for (int i : { 0, 1 })
    {
        const auto r = matrix.getRoute (i);
        EXPECT_EQ (r.sourceKind, 0);
        EXPECT_EQ (r.sourceIndex, 0);
        EXPECT_EQ (r.dest, knob);
        EXPECT_EQ (r.targetIndex, engine.targetIndex (knob));
        EXPECT_FLOAT_EQ (r.amount, defaultRouteAmount);
    }

    // Envelopes are numbered two per slot, so B of slot 3 is 3 * 2 + 1 = 7.
    EXPECT_EQ (apply (401, knob), 1);   // slot 3, envelope B
    EXPECT_EQ (matrix.getRoute (2).sourceKind, 3);
    EXPECT_EQ (matrix.getRoute (2).sourceIndex, 7);

    // Removing route 0 moves the later ones down: the envelope goes from position 2 to 1.
    EXPECT_EQ (apply (100, knob), 1);
    EXPECT_EQ (matrix.numRoutes(), 2);
    EXPECT_EQ (matrix.getRoute (1).sourceKind, 3);
}

TEST_F (RouteMenuTest, ResultsThatChangeNothing)
{
    for (int i = 0; i < 5; ++i)
        matrix.addRoute (route (0, i, knob, 0.1f));
    struct Case
    {
        int result;
        juce::String dest;
        bool handled;
    };
    // An id is handled when it lies in one of the menu's ranges, even if it then finds nothing to
    // do. 163 is in the range for routes though only five exist, and 164 is just past it. Adding
    // to a missing target, or a slot envelope to a parameter without a slot, is handled too and
    // adds nothing.
    for (const auto& c : { Case { 0, knob, false }, Case { -3, knob, false }, Case { 9, knob, false },
                           Case { 164, knob, false }, Case { 250, knob, false }, Case { 402, knob, false },
                           Case { 163, knob, true }, Case { 363, knob, true },
                           Case { 400, lfoRate, true },   // not a slot parameter
                           Case { 1, noTarget, true }, Case { 400, noTarget, true }, Case { 200, noTarget, true } })
    {
        EXPECT_EQ (apply (c.result, c.dest), c.handled ? 1 : 0) << c.result;
        EXPECT_EQ (matrix.numRoutes(), 5) << c.result;
        EXPECT_EQ (seq.rowCount(), 0) << c.result;
    }
}

// The result arrives after the menu closes; meanwhile the routes may have been reordered or replaced.
TEST_F (RouteMenuTest, ALateResultRemovesOnlyTheRouteItListed)
{
    matrix.addRoute (route (0, 0, knob, 0.2f));
    matrix.addRoute (route (0, 1, knob, 0.3f));
    RouteMenuListing listed;
    menuFor (knob, true, &listed);

    matrix.removeRoute (0);   // another editor: LFO 2 is now route 0
    // Position 1 is empty by now. The listing tells that 101 meant LFO 2, which is found at
    // position 0 and removed.
    EXPECT_TRUE (applyRouteMenuResult (101, engine, knob, listed, nullptr));
    EXPECT_EQ (matrix.numRoutes(), 0);

    matrix.addRoute (route (0, 0, knob, 0.2f));
    menuFor (knob, true, &listed);
    matrix.clear();   // a preset load puts another route where the listed one was
    matrix.addRoute (route (0, 5, knob, 0.2f));
    // Position 0 is taken again, but by LFO 6 and not by the LFO 1 that was listed, so the route
    // stays. The result still counts as handled.
    EXPECT_TRUE (applyRouteMenuResult (100, engine, knob, listed, nullptr));
    ASSERT_EQ (matrix.numRoutes(), 1);
    EXPECT_EQ (matrix.getRoute (0).sourceIndex, 5);

    // The same for sequencer rows.
    engine.addSequencerRow (knob);
    menuFor (knob, true, &listed);
    seq.removeRow (0);
    engine.addSequencerRow (gateSwitch);
    // Row 0 now drives another parameter than the row listed, so it is kept.
    EXPECT_TRUE (applyRouteMenuResult (300, engine, knob, listed, nullptr));
    ASSERT_EQ (seq.rowCount(), 1);
    EXPECT_EQ (seq.getRow (0).dest, gateSwitch);
}

TEST_F (RouteMenuTest, DuplicateRoutesGoOneAtATime)
{
    matrix.addRoute (route (0, 0, knob, 0.2f));
    matrix.addRoute (route (0, 0, knob, 0.2f));
    // Element 0 is the header and element 1 the first route, so this is the second of the two
    // equal routes.
    EXPECT_EQ (menuFor (knob, true)[2], "101 Remove LFO 1   amt 0.20");
    apply (101, knob);
    EXPECT_EQ (matrix.numRoutes(), 1);
}

TEST_F (RouteMenuTest, EveryEditIsItsOwnNamedUndoStep)
{
    juce::UndoManager undo;
    matrix.addRoute (route (0, 6, knob, 0.4f));
    // The test begins no transaction itself. Each edit must start its own, or the first undo below
    // would take back both.
    apply (3, knob, &undo);
    EXPECT_EQ (undo.getUndoDescription(), "Add LFO 3 modulation");
    apply (100, knob, &undo);   // LFO 7
    EXPECT_EQ (undo.getUndoDescription(), "Remove LFO 7 modulation");
    ASSERT_EQ (matrix.numRoutes(), 1);

    undo.undo();
    ASSERT_EQ (matrix.numRoutes(), 2);
    EXPECT_EQ (matrix.getRoute (0).sourceIndex, 6);   // back where it was
    undo.undo();
    ASSERT_EQ (matrix.numRoutes(), 1);
    EXPECT_EQ (matrix.getRoute (0).sourceIndex, 6);
    undo.redo();
    EXPECT_EQ (matrix.numRoutes(), 2);

    apply (200, knob, &undo);
    EXPECT_EQ (undo.getUndoDescription(), "Add sequencer row");
    // This edit bypasses the undo manager, so the value can come back only if the removal keeps
    // the row's contents and not just its destination.
    seq.setStepValue (0, 3, 0.75f);
    apply (300, knob, &undo);
    EXPECT_EQ (undo.getUndoDescription(), "Remove sequencer row");
    EXPECT_EQ (seq.rowCount(), 0);
    undo.undo();
    ASSERT_EQ (seq.rowCount(), 1);
    EXPECT_FLOAT_EQ (seq.getRow (0).steps[3], 0.75f);
    EXPECT_EQ (seq.getRow (0).dest, knob);

    // Finding the existing row adds nothing, so it leaves no step and keeps the redo.
    apply (200, knob, &undo);
    EXPECT_EQ (undo.getUndoDescription(), "Add sequencer row");
    EXPECT_TRUE (undo.canRedo());
}

TEST_F (RouteMenuTest, ADismissedMenuOrOneWhoseControlWentDoesNothing)
{
    LUMVARA_REQUIRE_DISPLAY();
    juce::Component box;
    auto control = std::make_unique<juce::Component>();
    box.addAndMakeVisible (*control);
    control->setBounds (10, 10, 40, 40);
    lumvar::test::DesktopHost host (box, 200, 200);
    matrix.addRoute (route (0, 0, knob, 0.2f));

    // The first pass keeps the control, the second destroys it while the menu is open. The order
    // is fixed, as the control is not made again.
    for (bool destroyFirst : { false, true })
    {
        showRouteMenuAsync (*control, engine, knob, true, nullptr);
        if (destroyFirst)
            control.reset();
        // True confirms that a menu was open, so the test cannot pass on a menu that never
        // appeared.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        // The menu reports its end through the message loop, so the count is read only after that
        // has run.
        lumvar::test::pumpMessages (30);
        EXPECT_EQ (matrix.numRoutes(), 1);
    }
}
