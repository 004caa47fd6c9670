/*
 * Exercises the routing view on a real processor: its layout, hit testing, mouse and touch edits,
 * split menu and polling. The pure layout tests size a bare view, while the others show it in a
 * window through RoutingViewRig and send it pointer events. An edit runs from such an event
 * through the view into the route, level or slot parameters, and the tests read it back there and
 * in the undo history. After a test changes branches itself, the view has to be synced before its
 * positions or menus are used. Slots and groups count from 0 and branches from 1; branch value 0
 * is the main line.
 */
#include "RoutingViewRig.h"
#include "ui/chain/SlotEdits.h"

using namespace lumvar;
using namespace lumvar::test;
using ui::RoutingHit;

namespace
{
constexpr int normalWidth = 960, normalHeight = 472;   // the page area of the design layout
constexpr int wideWidth = 1013, wideHeight = 270;      // the tab area of a 1600 x 600 window

// Gives one text per entry, with a separator as "---". The optional lists are filled in the same
// pass, separators included, so one index fits all three. Submenus are not entered, as the
// iterator keeps its non-recursive default.
juce::StringArray menuTexts (const juce::PopupMenu& menu, std::vector<int>* ids = nullptr,
                             std::vector<bool>* enabled = nullptr)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        texts.add (item.isSeparator ? juce::String ("---") : item.text);
        if (ids != nullptr)
            ids->push_back (item.itemID);
        if (enabled != nullptr)
            enabled->push_back (item.isEnabled);
    }
    return texts;
}
} // namespace

// One view is resized instead of being rebuilt, so the step from 150 to 1000 would show lanes left
// over from the cramped layout.
TEST (RoutingView, LanesFollowTheViewHeight)
{
    struct Case
    {
        int height;
        float laneSpacing, rowTop;
    };
    // Where the lanes have their full 80 px, the row top lies 76 px above mid-height: 472 / 2 - 76
    // = 160 and 270 / 2 - 76 = 59. At 200 px that would give 24, but the row stays at 58 and the
    // lanes shrink instead.
    const Case cases[] { { 472, 80.0f, 160.0f }, { 270, 80.0f, 59.0f }, { 200, 46.0f, 58.0f },
                         { 150, 40.0f, 58.0f },  { 1000, 80.0f, 424.0f } };
    RoutingFixture f;
    ChainStand chain (f.state(), f.processor.modulation);
    ui::RoutingView view (f.state(), f.processor.modulation, f.undo(), chain.get());
    for (const auto& c : cases)
    {
        view.setSize (normalWidth, c.height);
        EXPECT_FLOAT_EQ (view.getLaneSpacing(), c.laneSpacing) << c.height;
        EXPECT_FLOAT_EQ (view.getRowTop(), c.rowTop) << c.height;
    }
}

TEST (RoutingView, SlotColumnsComeFromTheViewsOwnWidth)
{
    RoutingFixture f;
    ChainStand chain (f.state(), f.processor.modulation);
    ui::RoutingView view (f.state(), f.processor.modulation, f.undo(), chain.get());
    view.setSize (normalWidth, normalHeight);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (view.slotX (i), (float) (i * 106 + 52)) << i;
    // Slot 8 is off the grid of the others: 8 * 106 + 52 would be 900, not 904. Code that needs
    // its column has to ask slotX rather than multiply.
    EXPECT_FLOAT_EQ (view.slotX (8), 904.0f);
    view.setSize (wideWidth, wideHeight);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (view.slotX (i), (float) (i * 112 + 55)) << i;
    EXPECT_FLOAT_EQ (view.slotX (8), 954.5f);
}

TEST (RoutingView, SplitGeometryAtBothSizesKeepsEveryNodeInside)
{
    // The third size is the routing tab of a 1200 x 668 window: content 683 x 380, tab area 683 x 270.
    for (auto [w, h] : { std::pair { normalWidth, normalHeight }, { wideWidth, wideHeight }, { 683, 270 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        RoutingViewRig rig (w, h);
        rig.twoSplits();
        auto& v = rig.view;
        ASSERT_EQ (v.model().groups().size(), 2u);
        const float p = v.pitch();
        // With columns 106 px apart, the split at slot 1 opens at 158 - 79.5 = 78.5 and closes
        // after slot 2 at 264 + 32 + 52 = 348. The 16 px floor takes over once the pitch is below
        // 70 px.
        EXPECT_FLOAT_EQ (v.splitStartX (1), v.slotX (1) - 0.75f * p);
        EXPECT_FLOAT_EQ (v.splitEndX (2), v.slotX (2) + 32.0f + juce::jmax (p - 54.0f, 16.0f));
        EXPECT_FLOAT_EQ (v.nodeCentre (5).y, v.getRowTop() + v.getLaneSpacing());
        EXPECT_FLOAT_EQ (v.nodeCentre (6).y, v.getRowTop() + 2.0f * v.getLaneSpacing());
        // Branches leave and rejoin the main line in S-curves and run at their lane between.
        EXPECT_FLOAT_EQ (v.branchY (4, 6, 3, v.splitStartX (4)), v.getRowTop());
        EXPECT_FLOAT_EQ (v.branchY (4, 6, 3, v.slotX (5)), v.nodeCentre (6).y);
        EXPECT_FLOAT_EQ (v.branchY (4, 6, 3, v.splitEndX (6)), v.getRowTop());

        const auto bounds = v.getLocalBounds().toFloat();
        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto c = v.nodeCentre (slot);
            // The box reaches 12 px above the centre but 29 px below it, so the lowest lane is the
            // tight one. With the lanes of a 270 px view, branch 3 runs at 59 + 160 = 219 and its
            // box ends at 248.
            EXPECT_TRUE (bounds.contains (juce::Rectangle<float> (c.x - 12.0f, c.y - 12.0f, 24.0f, 29.0f + 12.0f)))
                << "slot " << slot << " at " << c.toString();
        }
        for (int g = 0; g < 2; ++g)
            for (int k = 1; k <= v.model().groups()[(size_t) g].branchCount; ++k)
                EXPECT_TRUE (bounds.contains (v.levelKnobBounds (g, k))) << g << "/" << k;

        rig.host->screenshot (w == normalWidth ? "routing-two-splits-normal"
                                               : "routing-two-splits-wide-" + juce::String (w));
    }
}

TEST (RoutingView, SplitsThatFollowEachOtherAndOneEndingAtTheLastSlot)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    // The second argument makes slot 3 begin a split of its own although slot 2 before it is on a
    // branch too. The groups are slots 1 to 2, slot 3 and slot 8.
    rig.branches ({ { 1, 1 }, { 2, 2 }, { 3, 1 }, { 8, 1 } }, { 3 });
    rig.settle();
    ASSERT_EQ (rig.view.model().groups().size(), 3u);
    // By the usual rules at a 106 px pitch, the first split would end at 348 and the next begin at
    // 370 - 79.5 = 290.5. Neighbours must not overlap, so their geometry gives way until 4 px lie
    // between them.
    EXPECT_FLOAT_EQ (rig.view.splitStartX (3) - rig.view.splitEndX (2), 4.0f);
    EXPECT_FLOAT_EQ (rig.view.fanOutLength (3), 25.0f);
    // Elsewhere at this pitch a split reaches 32 + 52 = 84 px past its last column.
    EXPECT_NEAR (rig.view.splitEndX (8) - rig.view.slotX (8), 57.6f, 1.0e-4f);
}

TEST (RoutingView, HitTestAndTooltips)
{
    // The third size is the routing tab of a 1200 x 668 window: content 683 x 380, tab area 683 x 270.
    for (auto [w, h] : { std::pair { normalWidth, normalHeight }, { wideWidth, wideHeight }, { 683, 270 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        RoutingViewRig rig (w, h);
        rig.twoSplits();
        auto& v = rig.view;
        const float top = v.getRowTop();
        const auto mid = [&] (int j) { return (v.slotX (j) + v.slotX (j + 1)) * 0.5f; };
        struct Case
        {
            juce::Point<float> at;
            // Kind 1 is a node, 2 a gap on the main line and 3 a gap inside a split, with the
            // node's slot or the slot left of the gap as index. Kind 4 is a fan-out with its
            // group, and 6 a level knob with group and branch. An empty hit means nothing is
            // there.
            RoutingHit hit;
            juce::String tooltip;
        };
        // The main line can be hit slightly off centre: 3 px below still offers a split, 9 px
        // below does not. A fan-out begins at the split's start, so 2 px before it is a miss and 4
        // px into it a hit.
        const Case cases[] {
            { v.nodeCentre (0), { 1, 0, -1 },
              "Slot 1: Clean Filter. Drag down to split, or onto a slot to swap. Double-click to open." },
            { v.nodeCentre (3) + juce::Point<float> (10.0f, 0.0f), { 1, 3, -1 },
              "Slot 4: empty. Drag down to split, or onto a slot to swap. Double-click to open." },
            { v.nodeCentre (5), { 1, 5, -1 },
              "Slot 6: Saturate. Drag between branches or onto a slot to swap. Double-click to open." },
            { { mid (7), top + 3.0f }, { 2, 7, -1 },
              "Split here: existing slots stay on top; drag slots onto the new dry branch to process it" },
            { { mid (7), top + 9.0f }, {}, {} },
            { { mid (1), top }, { 3, 1, -1 },
              "Click to join the branches here. The slots after this point go back on the main line." },
            { { v.splitStartX (1) - 2.0f, top }, {}, {} },
            { { v.splitStartX (4) + 4.0f, top }, { 4, 1, -1 }, "Click to join the branches back into one line." },
            { { mid (7), top + 40.0f }, {}, {} },
            { v.levelKnobBounds (0, 2).getCentre(), { 6, 0, 2 }, {} },
            { v.levelKnobBounds (1, 2).getCentre(), { 6, 1, 2 }, {} },
            { v.levelKnobBounds (1, 3).getCentre(), { 6, 1, 3 }, {} },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.at.toString());
            const auto hit = v.routingHitAt (c.at);
            EXPECT_EQ (hit.kind, c.hit.kind);
            EXPECT_EQ (hit.index, c.hit.index);
            EXPECT_EQ (hit.sub, c.hit.sub);
            if (c.hit.kind != 6)
                EXPECT_EQ (v.tooltipAt (c.at), c.tooltip);
        }

        auto* level = rig.state().getParameter (splitLevelId (1, 0));
        EXPECT_EQ (v.tooltipAt (v.levelKnobBounds (0, 2).getCentre()),
                   "Parallel (Copy) split: branch 2 gets the whole sound and leaves it dry. Level "
                       + level->getCurrentValueAsText()
                       + " dB. Drag/scroll level; double-click resets; right-click for mode/modulation.");
        EXPECT_TRUE (v.tooltipAt (v.levelKnobBounds (0, 1).getCentre())
                         .startsWith ("Parallel (Copy) split: branch 1 gets the whole sound, in parallel with the others. Level "));
        EXPECT_TRUE (v.tooltipAt (v.levelKnobBounds (1, 2).getCentre()).startsWith ("Frequency split: branch 2 gets the mids. Level "));
        EXPECT_TRUE (v.tooltipAt (v.levelKnobBounds (1, 2).getCentre())
                         .contains ("Level " + rig.state().getParameter (splitLevelId (4, 1))->getCurrentValueAsText() + " dB."));
        EXPECT_TRUE (v.tooltipAt (v.levelKnobBounds (1, 3).getCentre()).startsWith ("Frequency split: branch 3 gets the highs."));
        // So close to its end the branch is already curving back to the main line, so the height
        // has to come from branchY and not from the lane.
        const float fanInX = v.splitEndX (6) - 4.0f;
        EXPECT_EQ (v.tooltipAt ({ fanInX, v.branchY (4, 6, 3, fanInX) }), "Right-click for the split's mode and crossovers.");
    }
}

TEST (RoutingView, AClickBetweenTwoSlotsSplitsOnRelease)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    rig.branches ({});
    rig.settle();
    const auto p = rig.between (1);
    rig.host->move (p);
    rig.host->press (p);
    EXPECT_EQ (rig.value (routeBranchId (2)), 0.0f) << "nothing happens before the release";
    rig.host->release (p);
    for (int n = 0; n < numSlots; ++n)
        EXPECT_EQ (rig.value (routeBranchId (n)), n >= 2 ? 1.0f : 0.0f) << n;
    EXPECT_EQ (rig.undoSteps(), juce::StringArray ("Split"));
    // The pointer rests at (158 + 264) / 2 = 211, while a split from slot 2 opens at 264 - 79.5 =
    // 184.5. The same spot has turned from a gap into the fan-out, and a stale hover would still
    // describe the gap.
    EXPECT_EQ (rig.view.hover().kind, (int) RoutingHit::fanOut) << "the hover is recomputed after the edit";

    // A click on the branch line inside the split joins the slots after it.
    rig.host->click (rig.between (4));
    EXPECT_EQ (rig.value (routeBranchId (4)), 1.0f);
    EXPECT_EQ (rig.value (routeBranchId (5)), 0.0f);
    // undoSteps lists the newest step first.
    EXPECT_EQ (rig.undoSteps(), juce::StringArray ({ "Join", "Split" }));
}

TEST (RoutingView, AFingerHeldOnABranchOpensTheMenuWithoutJoining)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Declared before the rig, this outlives the window it listens to, because locals are
    // destroyed in reverse order.
    auto longPress = touch::LongPress::shared();
    touch::LongPress::ScopedFingerSource finger (DesktopHost::finger);
    RoutingViewRig rig (normalWidth, normalHeight);
    longPress->listenTo (*rig.host);
    rig.branches ({ { 2, 1 }, { 3, 1 }, { 4, 2 } });
    rig.settle();

    // The point lies on branch 1 between slots 2 and 3, where a plain click would join and set
    // slot 3 to 0. Slot 3 staying at 1 shows that neither the touch-down nor the release acted as
    // a click.
    const auto p = rig.between (2);
    rig.host->touchDown (p);
    EXPECT_TRUE (menuOpens (1500)) << "the held finger opened the split menu";
    EXPECT_EQ (rig.value (routeBranchId (3)), 1.0f) << "the touch-down did not join";
    rig.host->touchUp (p);
    pumpMessages (50);
    EXPECT_EQ (rig.value (routeBranchId (3)), 1.0f) << "the release that ends a long press is no click";

    // A short tap still joins.
    rig.host->touchDown (p);
    rig.host->touchUp (p);
    EXPECT_EQ (rig.value (routeBranchId (3)), 0.0f);
}

TEST (RoutingView, DraggingANodeMovesItToABranchOrSwapsIt)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    rig.set (slotTypeId (1), 6.0f);
    rig.set (slotTypeId (3), 8.0f);
    rig.branches ({});
    rig.settle();
    rig.undoSteps();
    rig.undo().clearUndoHistory();
    auto& v = rig.view;
    // Half a lane below the row decides whether a node changes branch. At this size that is 160 +
    // 40 = 200, so the releases at 196 and 204 fall on either side.
    const float halfLane = v.getRowTop() + v.getLaneSpacing() * 0.5f;

    rig.host->dragFromTo (rig.node (5), rig.at ({ v.slotX (5) + 5.0f, halfLane - 4.0f }));
    EXPECT_EQ (rig.value (routeBranchId (5)), 0.0f) << "released above the half-lane line: nothing";
    rig.host->dragFromTo (rig.node (5), rig.at ({ v.slotX (5) + 5.0f, halfLane + 4.0f }));
    EXPECT_EQ (rig.value (routeBranchId (5)), 2.0f);
    // The drop opens a split at slot 5: the dragged slot sits on branch 2, and slot 6 behind it
    // now counts as branch 1.
    EXPECT_EQ (rig.value (routeBranchId (6)), 1.0f);
    EXPECT_EQ (rig.undoSteps().joinIntoString ("|"), "Move to a new branch");

    rig.undo().clearUndoHistory();
    std::vector<std::pair<int, int>> swaps;
    // The view reports the swap through this callback and leaves the work to it. A swap writes
    // both slots, which have to come back with the single undo below.
    v.onSwapSlots = [&] (int a, int b) {
        swaps.emplace_back (a, b);
        ui::swapSlotsAsOneStep (rig.processor, a, b);   // as the editor does
    };
    rig.host->dragFromTo (rig.node (1), rig.node (3) + juce::Point<float> (6.0f, 3.0f));
    ASSERT_EQ (swaps, (std::vector<std::pair<int, int>> { { 1, 3 } }));
    EXPECT_EQ (rig.value (slotTypeId (1)), 8.0f);
    EXPECT_EQ (rig.value (slotTypeId (3)), 6.0f);
    EXPECT_EQ (rig.undoSteps(), juce::StringArray ("Swap slots"));
    rig.undo().undo();
    EXPECT_EQ (rig.value (slotTypeId (1)), 6.0f);
    EXPECT_EQ (rig.value (slotTypeId (3)), 8.0f);
}

TEST (RoutingView, BranchLevelsDragScrollAndReset)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    rig.branches ({ { 3, 1 } });
    rig.settle();
    // Knobs count branches from 1 and level parameters from 0, so knob 1 belongs to level 0 of the
    // split that starts at slot 3.
    const auto id = splitLevelId (3, 0);

    struct Case
    {
        juce::ModifierKeys mods;
        float expected;
    };
    // Moving 40 px up adds 10 dB, a quarter of a dB per pixel. Shift cuts that to a fifth, so the
    // same way adds 2 dB.
    for (auto c : { Case { juce::ModifierKeys::leftButtonModifier, 10.0f },
                    Case { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier), 2.0f } })
    {
        rig.set (id, 0.0f);
        rig.undo().clearUndoHistory();
        const auto k = rig.knob (0, 1);
        // The peer takes the keyboard's modifiers from the system's state, not from the mouse event.
        const auto keys = juce::ModifierKeys::currentModifiers;
        // Only the keys go into the global state. It is put back after the drag, or later steps
        // would run with shift held.
        juce::ModifierKeys::currentModifiers = c.mods.withoutMouseButtons();
        rig.host->dragFromTo (k, k - juce::Point<float> (0.0f, 40.0f), 8, c.mods);
        juce::ModifierKeys::currentModifiers = keys;
        EXPECT_NEAR (rig.value (id), c.expected, 1.0e-4f);
        // A change after the drag is a step of its own, not part of the drag's.
        auto* gain = rig.state().getParameter (slotGainId (0));
        // If the release left the drag's step open, this change would fold into it. The gain step
        // carries no name, hence the empty string.
        gain->setValueNotifyingHost (gain->convertTo0to1 (-6.0f));
        EXPECT_EQ (rig.undoSteps(), juce::StringArray ({ "", "Branch level" }));
        rig.undo().undo();
        EXPECT_NEAR (rig.value (id), c.expected, 1.0e-4f);
        rig.undo().undo();
        EXPECT_NEAR (rig.value (id), 0.0f, 1.0e-4f) << "one undo takes the whole drag back";
    }

    rig.set (id, 11.0f);
    const auto k = rig.knob (0, 1);
    rig.host->dragFromTo (k, k - juce::Point<float> (0.0f, 40.0f));
    EXPECT_EQ (rig.value (id), 12.0f) << "the level stays inside its range";

    rig.set (id, 0.0f);
    rig.undoSteps();
    rig.undo().clearUndoHistory();
    // A wheel move of 0.5 is worth 3 dB, so -0.25 takes off 1.5 dB, and each move is an undo step
    // of its own.
    rig.host->wheel (k, 0.5f);
    EXPECT_NEAR (rig.value (id), 3.0f, 1.0e-4f);
    rig.host->wheel (k, -0.25f);
    EXPECT_NEAR (rig.value (id), 1.5f, 1.0e-4f);
    EXPECT_EQ (rig.undoSteps(), juce::StringArray ({ "Branch level", "Branch level" }));

    rig.set (id, -24.0f);
    rig.undo().clearUndoHistory();
    rig.host->doubleClick (k);
    EXPECT_EQ (rig.value (id), 0.0f);
    EXPECT_EQ (rig.undoSteps(), juce::StringArray ("Branch level"));
}

TEST (RoutingView, DoubleClickOnANodeOpensTheSlot)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    std::vector<int> opened;
    rig.view.onSlotDoubleClicked = [&] (int slot) { opened.push_back (slot); };
    rig.host->click (rig.node (4));
    EXPECT_TRUE (opened.empty()) << "a single click on a node does nothing";
    rig.host->doubleClick (rig.node (4));
    EXPECT_EQ (opened, std::vector<int> { 4 });
    EXPECT_TRUE (rig.undoSteps().isEmpty());
}

TEST (RoutingView, SplitMenuItemsAndStaleResults)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    rig.branches ({ { 3, 1 }, { 4, 2 } });
    rig.settle();

    std::vector<int> ids;
    std::vector<bool> enabled;
    // Branch -1 asks for the menu of the split as a whole, which has no level section. The title
    // counts slots from 1, so the split at index 3 reads "slot 4".
    const auto texts = menuTexts (rig.view.buildSplitMenu (0, -1), &ids, &enabled);
    EXPECT_EQ (texts, juce::StringArray ({ "Split at slot 4", "Copy", "Frequency", "Mid/Side", "Left/Right",
                                           "Crossovers...", "---", "Join the branches" }));
    // A mode item is 1000 plus the mode's value, 1100 is the crossovers item and 1200 joins. The
    // title and the separator have id 0.
    EXPECT_EQ (ids, (std::vector<int> { 0, 1000, 1001, 1002, 1003, 1100, 0, 1200 }));
    EXPECT_FALSE (enabled[5]) << "Crossovers... outside Frequency mode";
    EXPECT_TRUE (rig.view.getProperties()["menuHint1100"].toString().startsWith ("Crossovers: where"));

    // The result names its split by the first slot, not by the group index, so a split that has
    // gone or moved can be told from the one the menu was opened for.
    rig.view.applySplitMenuResult (3, {}, 1001);
    EXPECT_EQ (rig.value (splitModeId (3)), 1.0f);
    std::vector<bool> frequency;
    const auto withLevel = menuTexts (rig.view.buildSplitMenu (0, 2), nullptr, &frequency);
    EXPECT_TRUE (frequency[(size_t) withLevel.indexOf ("Crossovers...")]);
    EXPECT_TRUE (withLevel.contains ("Branch 2 Level"));
    EXPECT_TRUE (withLevel.contains ("LFO 1"));
    EXPECT_FALSE (withLevel.contains ("Slot Env A"));
    EXPECT_EQ (withLevel[withLevel.size() - 1], "Join the branches");

    // A modulation item of the level section routes an LFO to that branch's level.
    ui::RouteMenuListing listed;
    // Low ids belong to the modulation items and need the listing filled while the same menu was
    // built.
    rig.view.buildSplitMenu (0, 2, &listed);
    rig.view.applySplitMenuResult (3, splitLevelId (3, 1), 1, listed);
    EXPECT_GE (rig.processor.modulation.getMatrix().findRoute (0, 0, splitLevelId (3, 1)), 0);

    // A result that arrives after its split was joined, or now starts elsewhere, changes nothing.
    rig.view.joinSplit (0);
    rig.undo().clearUndoHistory();
    rig.view.applySplitMenuResult (3, {}, 1002);
    rig.view.applySplitMenuResult (3, {}, 1200);
    // Slot 3 is on a branch again, but its split now starts at slot 2, so a result kept for slot 3
    // no longer matches.
    rig.branches ({ { 2, 1 }, { 3, 1 } });
    rig.view.syncFromParameters();
    rig.view.applySplitMenuResult (3, {}, 1003);
    EXPECT_EQ (rig.value (splitModeId (3)), 1.0f);
    EXPECT_EQ (rig.value (routeBranchId (3)), 1.0f);
    EXPECT_TRUE (rig.undoSteps().isEmpty());

    // The same item with the right first slot does join, so the results above were dropped for the
    // mismatch and not because the item does nothing.
    rig.view.applySplitMenuResult (2, {}, 1200);
    EXPECT_EQ (rig.value (routeBranchId (3)), 0.0f);
    EXPECT_EQ (rig.undoSteps(), juce::StringArray ("Join"));
}

TEST (RoutingView, RightClickOnAFanInOrKnobOpensTheMenu)
{
    LUMVARA_REQUIRE_DISPLAY();
    RoutingViewRig rig (normalWidth, normalHeight);
    rig.branches ({ { 3, 1 }, { 4, 2 } });
    rig.settle();
    auto& v = rig.view;
    const float x = v.splitEndX (4) - 4.0f;
    rig.host->rightClick (rig.at ({ x, v.getRowTop() }));
    EXPECT_TRUE (menuOpens());
    rig.host->rightClick (rig.knob (0, 2));
    EXPECT_TRUE (menuOpens());
    rig.host->rightClick (rig.node (0));
    EXPECT_FALSE (menuOpens (150)) << "a node has no split menu";
    EXPECT_EQ (rig.value (routeBranchId (3)), 1.0f);
}

TEST (RoutingView, PollsOnlyWhileShown)
{
    RoutingViewRig rig (normalWidth, normalHeight);
    EXPECT_TRUE (rig.view.isPolling());
    rig.view.setVisible (false);
    EXPECT_FALSE (rig.view.isPolling());
    rig.set (routeBranchId (6), 1.0f);
    rig.view.setVisible (true);
    EXPECT_TRUE (rig.view.isPolling());
    // No messages are run after setVisible, so the model has to be read again inside that call,
    // not at a later poll.
    EXPECT_EQ (rig.view.model().groupOf (6), 0) << "shown again, the page catches up at once";
}
