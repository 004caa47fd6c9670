/*
 * Checks how the routing model turns per-slot branch and start parameters into splits, and how its
 * edits change them. A test writes parameters through the fixture, calls sync() so the model reads
 * them, and then inspects the groups or asks for an edit. An edit is only a name and a list of
 * parameter values; nothing changes until applyRoutingEdit() writes it as an undo step. The model
 * must be synced again after parameters change, or its next edit starts from old groups.
 */
#include "RoutingFixture.h"

using namespace lumvar;
using namespace lumvar::test;
using ui::SplitGroup;

namespace
{
struct GroupCase
{
    const char* name;
    std::vector<std::pair<int, int>> branches;
    std::vector<int> starts;
    std::vector<SplitGroup> groups;
};
} // namespace

TEST (RoutingModel, GroupsSlotsIntoSplitsFromTheParameters)
{
    // A group is its first slot, last slot and branch count. Branch 0 is the main line, and a
    // split has at least two branches: slot 3 alone gives { 3, 3, 2 }, even where one branch has
    // no slot.
    const std::vector<GroupCase> cases {
        { "nothing on a branch", {}, {}, {} },
        { "a slot alone on branch 2", { { 3, 2 } }, {}, { { 3, 3, 2 } } },
        { "a start switch opens a second split", { { 2, 1 }, { 3, 1 } }, { 3 }, { { 2, 2, 2 }, { 3, 3, 2 } } },
        { "neighbours on a branch share a split", { { 2, 1 }, { 3, 1 } }, {}, { { 2, 3, 2 } } },
        { "a gap on the main line separates splits", { { 1, 1 }, { 3, 2 } }, {}, { { 1, 1, 2 }, { 3, 3, 2 } } },
        { "branch 3 widens the split", { { 4, 1 }, { 5, 3 }, { 6, 2 } }, {}, { { 4, 6, 3 } } },
    };
    RoutingFixture f;
    ui::RoutingModel model (f.state(), f.processor.modulation);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One model serves all the cases, so the previous case's branches and start switches are
        // cleared first.
        f.branches ({}, {});
        for (auto [slot, branch] : c.branches)
            f.set (routeBranchId (slot), (float) branch);
        for (int slot : c.starts)
            f.set (routeStartId (slot), 1.0f);
        model.sync();
        EXPECT_EQ (model.groups(), c.groups);
        for (int n = 0; n < numSlots; ++n)
        {
            // A slot outside every group is on the main line and reports -1.
            int expected = -1;
            for (size_t g = 0; g < c.groups.size(); ++g)
                if (n >= c.groups[g].first && n <= c.groups[g].last)
                    expected = (int) g;
            EXPECT_EQ (model.groupOf (n), expected) << "slot " << n;
        }
        for (size_t g = 0; g < c.groups.size(); ++g)
        {
            EXPECT_EQ (model.modeOf ((int) g), 0);
            for (int b = 1; b <= c.groups[g].branchCount; ++b)
                EXPECT_EQ (model.levelOf ((int) g, b), 0.0f);
        }
        EXPECT_FALSE (model.sync()) << "a second sync with nothing changed reports no change";
    }
}

TEST (RoutingModel, StartSwitchCountsOnlyOnABranchAndSyncReportsChanges)
{
    RoutingFixture f;
    ui::RoutingModel model (f.state(), f.processor.modulation);
    // Slot 4 has its start switch on but stays on the main line, so no split opens.
    f.branches ({}, { 4 });
    model.sync();
    EXPECT_TRUE (model.groups().empty());

    // Now the slot forms a split. The steps below change the grouping, the mode and the slot type
    // in turn, and each one alone must make sync() report a change.
    f.set (routeBranchId (4), 2.0f);
    EXPECT_TRUE (model.sync());
    f.set (splitModeId (4), 2.0f);
    EXPECT_TRUE (model.sync());
    EXPECT_EQ (model.modeOf (0), 2);
    f.set (slotTypeId (4), 7.0f);
    EXPECT_TRUE (model.sync());
    EXPECT_EQ (model.slots()[4].type, 7);
    // Only branch 2 holds a slot, so branch 1 passes the signal dry.
    EXPECT_TRUE (model.isDryBranch (0, 1));
    EXPECT_FALSE (model.isDryBranch (0, 2));
}

namespace
{
using Pairs = std::vector<std::pair<juce::String, float>>;

// The values a new split starts with, stored under its first slot. Edits are compared as ordered
// lists, so the order here matters.
Pairs defaultsFor (int first)
{
    return { { splitModeId (first), 0.0f },         { splitLevelId (first, 0), 0.0f },
             { splitLevelId (first, 1), 0.0f },     { splitLevelId (first, 2), 0.0f },
             { splitCrossoverId (first, 0), 200.0f }, { splitCrossoverId (first, 1), 2500.0f } };
}

Pairs operator+ (Pairs a, const Pairs& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Applies the edit and checks that it is one undo step of its name, which undo takes back whole. */
void expectOneStep (RoutingFixture& f, ui::RoutingModel& model, const ui::RoutingEdit& edit)
{
    f.undo().clearUndoHistory();
    // Taken before the edit and compared whole after the undo, so a routing value changed outside
    // the edit's own list is caught too.
    const auto before = f.routingValues();
    ui::applyRoutingEdit (f.state(), f.undo(), edit);
    // Values pass through the parameter's 0 to 1 range and back, so they are compared with a
    // tolerance.
    for (const auto& [id, v] : edit.pairs)
        EXPECT_NEAR (f.value (id), v, 1.0e-3f) << id;
    EXPECT_EQ (f.undoSteps(), juce::StringArray (edit.name)) << f.undo().getUndoDescriptions().joinIntoString ("|").toStdString();
    f.undo().undo();
    EXPECT_EQ (f.routingValues(), before);
    // The undo has changed the parameters behind the model; syncing lets a caller ask for another
    // edit straight away.
    model.sync();
}
} // namespace

TEST (RoutingModel, EditsWriteTheirPairsAsOneNamedUndoStep)
{
    RoutingFixture f;
    ui::RoutingModel model (f.state(), f.processor.modulation);

    {
        SCOPED_TRACE ("split after slot 2 with the rest on the main line");
        f.branches ({});
        model.sync();
        auto edit = model.splitAfter (2);
        Pairs expected;
        // The slots after the cut all go to branch 1. Slot 2 is on the main line, so slot 3 opens
        // the split without a start switch.
        for (int n = 3; n <= 8; ++n)
            expected.insert (expected.end(), { { routeBranchId (n), 1.0f }, { routeStartId (n), 0.0f } });
        EXPECT_EQ (edit.name, "Split");
        EXPECT_EQ (edit.pairs, expected + defaultsFor (3));
        expectOneStep (f, model, edit);
    }
    {
        SCOPED_TRACE ("split between two splits");
        f.branches ({ { 3, 1 }, { 4, 1 }, { 7, 1 }, { 8, 2 } });
        model.sync();
        auto edit = model.splitAfter (4);
        // Slots 5 and 6 fill the gap between the splits 3-4 and 7-8. Without start switches on 5
        // and 7, slots 3 to 8 would be neighbours on branches and merge into one split.
        Pairs expected { { routeBranchId (5), 1.0f }, { routeStartId (5), 1.0f }, { routeBranchId (6), 1.0f },
                         { routeStartId (6), 0.0f },  { routeStartId (7), 1.0f } };
        EXPECT_EQ (edit.pairs, expected + defaultsFor (5));
        expectOneStep (f, model, edit);
    }
    {
        SCOPED_TRACE ("a slot to a new branch after a split");
        f.branches ({ { 1, 1 } });
        model.sync();
        auto edit = model.moveToNewBranch (2);
        EXPECT_EQ (edit.name, "Move to a new branch");
        // Slot 1 is already on a branch, so slot 2 needs its start switch to open a split of its
        // own; the slots after it take branch 1.
        Pairs expected { { routeBranchId (2), 2.0f }, { routeStartId (2), 1.0f } };
        for (int n = 3; n <= 8; ++n)
            expected.insert (expected.end(), { { routeBranchId (n), 1.0f }, { routeStartId (n), 0.0f } });
        EXPECT_EQ (edit.pairs, expected + defaultsFor (2));
        expectOneStep (f, model, edit);
    }
    {
        SCOPED_TRACE ("join after a slot, and a whole split");
        f.branches ({ { 2, 1 }, { 3, 2 }, { 4, 1 } });
        model.sync();
        auto edit = model.joinAfter (2);
        EXPECT_EQ (edit.name, "Join");
        EXPECT_EQ (edit.pairs, (Pairs { { routeBranchId (3), 0.0f }, { routeStartId (3), 0.0f },
                                        { routeBranchId (4), 0.0f }, { routeStartId (4), 0.0f } }));
        expectOneStep (f, model, edit);
        // expectOneStep() has undone the join and synced, so the split is whole again: three slots
        // with two values each make six pairs.
        auto whole = model.joinSplit (0);
        EXPECT_EQ (whole.pairs.size(), 6u);
        expectOneStep (f, model, whole);
    }
    {
        SCOPED_TRACE ("branch 2 dropped from a three-branch split, its level taken over");
        f.branches ({ { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 3 } });
        // Level index is branch number minus one, so these are branches 2 and 3. The fixture's
        // branches() does not reset levels, so they also stay set for the blocks below.
        f.set (splitLevelId (2, 1), -6.0f);
        f.set (splitLevelId (2, 2), -12.5f);
        model.sync();
        auto edit = model.moveToBranch (3, 1);
        EXPECT_EQ (edit.name, "Move to branch 1");
        // Slot 3 was alone on branch 2. Once it leaves, branch 3 is renumbered to 2 and brings its
        // level along, so -12.5 replaces -6 at index 1.
        EXPECT_EQ (edit.pairs, (Pairs { { routeBranchId (3), 1.0f }, { routeBranchId (4), 2.0f },
                                        { routeBranchId (5), 2.0f }, { splitLevelId (2, 1), -12.5f } }));
        expectOneStep (f, model, edit);
    }
    {
        SCOPED_TRACE ("the only slot of a split moved away joins it");
        f.branches ({ { 6, 1 } });
        model.sync();
        auto edit = model.moveToBranch (6, 2);
        EXPECT_EQ (edit.name, "Join");
        EXPECT_EQ (edit.pairs, (Pairs { { routeBranchId (6), 0.0f }, { routeStartId (6), 0.0f } }));
        expectOneStep (f, model, edit);
    }
    {
        SCOPED_TRACE ("mode and level");
        f.branches ({ { 0, 1 } });
        model.sync();
        expectOneStep (f, model, model.splitMode (0, 1));
        // The requested 99 is limited to 12 before it enters the edit, and branch 2 maps to level
        // index 1.
        auto level = model.branchLevel (0, 2, 99.0f);
        EXPECT_EQ (level.pairs, (Pairs { { splitLevelId (0, 1), 12.0f } }));
        expectOneStep (f, model, level);
    }
}

TEST (RoutingModel, AMoveThatChangesNothingAddsNoUndoStep)
{
    RoutingFixture f;
    ui::RoutingModel model (f.state(), f.processor.modulation);
    f.branches ({ { 3, 1 }, { 4, 2 } });
    model.sync();
    f.undo().clearUndoHistory();
    // The lone slot of branch 2 moved to branch 3 is renumbered back to 2.
    auto edit = model.moveToBranch (4, 3);
    EXPECT_EQ (edit.name, "Move to branch 2");
    EXPECT_TRUE (edit.pairs.empty());
    ui::applyRoutingEdit (f.state(), f.undo(), edit);
    // The mode is already 0, so this edit must leave no step either.
    ui::applyRoutingEdit (f.state(), f.undo(), model.splitMode (0, 0));
    EXPECT_TRUE (f.undoSteps().isEmpty());
    EXPECT_FALSE (f.undo().canUndo());
}

TEST (RoutingModel, EditsSkipParametersThatDoNotExistAndLaterChangesStartTheirOwnStep)
{
    RoutingFixture f;
    f.undo().clearUndoHistory();
    // The unknown id comes first, to show that skipping it does not stop the pairs after it.
    ui::applyRoutingEdit (f.state(), f.undo(), { "Split", { { "route.42.branch", 1.0f }, { routeBranchId (5), 1.0f } } });
    EXPECT_EQ (f.value (routeBranchId (5)), 1.0f);
    // A host-style change after the edit must not join the edit's step.
    auto* gain = f.state().getParameter (slotGainId (0));
    gain->setValueNotifyingHost (gain->convertTo0to1 (6.0f));
    // The names come newest first, so the gain change is at 0 and the split at 1.
    const auto steps = f.undoSteps();
    ASSERT_EQ (steps.size(), 2);
    EXPECT_EQ (steps[1], "Split");
    // Takes back only the gain change, so the branch written by the edit must still be 1.
    f.undo().undo();
    EXPECT_EQ (f.value (routeBranchId (5)), 1.0f);
}
