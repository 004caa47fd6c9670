/*
 * Turns the routing parameters into a picture of slots and splits, and turns each requested change
 * back into a list of parameter writes. The constructor looks up every value source once; sync
 * then reads them, groups the slots with buildSplitGroups and refreshes modes and levels, and the
 * queries answer from that cached result. The edit builders are const: they check their
 * preconditions against the cache and return a RoutingEdit, which applyRoutingEdit writes as one
 * undo step. The cache follows a write only at the next sync, so callers must sync after applying
 * an edit and before relying on an index.
 */
#include "ui/routing/RoutingModel.h"

#include "core/RoutingIds.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr int maxBranches = 3;
constexpr int lastSlot = numSlots - 1;
} // namespace

// A slot continues the open split when it directly follows that split's last slot and does not
// carry the start flag; otherwise it opens a new one. Branches 0, 1, 2, 0, 3 in slots 0 to 4 give
// one split over slots 1 to 2 with two branches and another over slot 4 alone with three.
std::vector<SplitGroup> buildSplitGroups (const RoutingSlots& slots)
{
    std::vector<SplitGroup> groups;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& s = slots[(size_t) slot];
        if (s.branch <= 0)
            continue;
        if (groups.empty() || groups.back().last != slot - 1 || s.startsSplit)
            groups.push_back ({ slot, slot, 2 });
        else
            groups.back().last = slot;
        // The count starts at 2 and only grows, so a split whose slots all sit on branch 1 still
        // has an empty second branch.
        groups.back().branchCount = juce::jmin (maxBranches, juce::jmax (groups.back().branchCount, s.branch));
    }
    return groups;
}

bool writeParameter (juce::AudioProcessorValueTreeState& state, juce::UndoManager* undo, const juce::String& id,
                     float plainValue)
{
    auto* p = state.getParameter (id);
    if (p == nullptr)
        return false;
    // The value the parameter will hold, so the tree's later flush finds nothing left to record.
    const float plain = p->convertFrom0to1 (p->convertTo0to1 (plainValue));
    // Setting the tree property goes through the undo manager, and the state's own listener passes
    // the value on to the parameter. A parameter without a tree node is set directly, which leaves
    // no undo record.
    auto tree = state.state.getChildWithProperty ("id", id);
    if (tree.isValid())
        tree.setProperty ("value", plain, undo);
    else
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    return true;
}

void applyRoutingEdit (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo, const RoutingEdit& edit)
{
    // An edit without pairs performs no action, so it adds no undo step.
    undo.beginNewTransaction (edit.name);
    for (const auto& [id, value] : edit.pairs)
    {
        auto* p = state.getParameter (id);
        if (p == nullptr)
            continue;
        p->beginChangeGesture();
        writeParameter (state, &undo, id, value);
        p->endChangeGesture();
    }
    // Closes the step, so that whatever is recorded next does not join this edit.
    undo.beginNewTransaction();
}

//==============================================================================
RoutingModel::RoutingModel (juce::AudioProcessorValueTreeState& s, const ModulationEngine& engine) : state (s)
{
    // Missing parameters and targets are kept as null pointers, and sync supplies a fallback for
    // each of them.
    for (int n = 0; n < numSlots; ++n)
    {
        auto& src = sources[(size_t) n];
        src.branch = state.getRawParameterValue (routeBranchId (n));
        src.start = state.getRawParameterValue (routeStartId (n));
        src.type = state.getRawParameterValue (slotTypeId (n));
        src.enabledRaw = state.getRawParameterValue (slotEnabledId (n));
        src.enabledTarget = engine.findTarget (slotEnabledId (n));
        src.mode = state.getRawParameterValue (splitModeId (n));
        for (int m = 0; m < maxBranches; ++m)
        {
            src.levelRaw[(size_t) m] = state.getRawParameterValue (splitLevelId (n, m));
            src.levelTarget[(size_t) m] = engine.findTarget (splitLevelId (n, m));
        }
    }
    // No slot belongs to a split until the first sync, which keeps groupOf from indexing an empty
    // groupList.
    slotGroup.fill (-1);
}

// Reads a stepped parameter as an integer. Rounding turns 1.9999 into 2 where a cast would give 1,
// and the limit before it keeps the result within an int; null and non-finite values give 0.
int RoutingModel::rawInt (const std::atomic<float>* p) const noexcept
{
    if (p == nullptr)
        return 0;
    const float v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? (int) std::lround (juce::jlimit (-1.0e6f, 1.0e6f, v)) : 0;
}

float RoutingModel::modulated (const ModulationEngine::Target* target, const std::atomic<float>* fallback) noexcept
{
    // Without a target the page shows the parameter itself.
    if (target != nullptr)
        return target->value.load (std::memory_order_relaxed);
    return fallback != nullptr ? fallback->load (std::memory_order_relaxed) : 0.0f;
}

// Works in dependency order: slots first, then the splits derived from them, then the modes and
// levels that are looked up through each split's first slot.
bool RoutingModel::sync()
{
    bool changed = false;
    for (int n = 0; n < numSlots; ++n)
    {
        const auto& src = sources[(size_t) n];
        RoutingSlot s;
        s.branch = juce::jlimit (0, maxBranches, rawInt (src.branch));
        s.startsSplit = rawInt (src.start) != 0;
        s.type = juce::jlimit (0, pid::numEffectTypes, rawInt (src.type));
        // A slot with neither a parameter nor a target counts as enabled, while modulated alone
        // would return 0 and show it as off.
        s.enabled = src.enabledRaw == nullptr && src.enabledTarget == nullptr
                        ? true
                        : modulated (src.enabledTarget, src.enabledRaw) > 0.5f;
        if (s != slotList[(size_t) n])
        {
            slotList[(size_t) n] = s;
            changed = true;
        }
    }

    // The lookup tables are rebuilt only when the grouping differs, so they stay in step with
    // groupList between changes.
    auto fresh = buildSplitGroups (slotList);
    if (fresh != groupList)
    {
        groupList = std::move (fresh);
        slotGroup.fill (-1);
        levelOffsets.clear();
        int total = 0;
        // Levels of all splits share one flat array. Splits with 2 and 3 branches get offsets 0
        // and 2 and a total of 5, so branch 3 of the second split is at 2 + 3 - 1 = 4.
        for (size_t g = 0; g < groupList.size(); ++g)
        {
            for (int n = groupList[g].first; n <= groupList[g].last; ++n)
                slotGroup[(size_t) n] = (int) g;
            levelOffsets.push_back (total);
            total += groupList[g].branchCount;
        }
        levels.resize ((size_t) total);
        modes.resize (groupList.size(), -1);
        changed = true;
    }

    for (size_t g = 0; g < groupList.size(); ++g)
    {
        const auto& group = groupList[g];
        const auto& src = sources[(size_t) group.first];
        const int mode = juce::jlimit (0, 3, rawInt (src.mode));
        if (mode != modes[g])
        {
            modes[g] = mode;
            changed = true;
        }
        for (int b = 1; b <= group.branchCount; ++b)
        {
            const auto* raw = src.levelRaw[(size_t) b - 1];
            if (raw == nullptr)
                continue;
            const float level = modulated (src.levelTarget[(size_t) b - 1], raw);
            auto& stored = levels[(size_t) (levelOffsets[g] + b - 1)];
            // The comparison is exact, so even a small movement by modulation reports a change and
            // the page redraws.
            if (! stored.has_value() || *stored != level)
            {
                stored = level;
                changed = true;
            }
        }
    }
    return changed;
}

// Slots outside the range give -1, so callers may ask about the neighbours first - 1 and last + 1
// without a check of their own.
int RoutingModel::groupOf (int slot) const noexcept
{
    return slot >= 0 && slot < numSlots ? slotGroup[(size_t) slot] : -1;
}

int RoutingModel::groupStartingAt (int slot) const noexcept
{
    const int g = groupOf (slot);
    return g >= 0 && groupList[(size_t) g].first == slot ? g : -1;
}

int RoutingModel::modeOf (int group) const noexcept
{
    return group >= 0 && group < (int) modes.size() ? modes[(size_t) group] : -1;
}

std::optional<float> RoutingModel::levelOf (int group, int branch) const noexcept
{
    if (group < 0 || group >= (int) groupList.size() || branch < 1 || branch > groupList[(size_t) group].branchCount)
        return {};
    return levels[(size_t) (levelOffsets[(size_t) group] + branch - 1)];
}

// Only the effect type counts: a disabled slot that holds an effect still makes its branch wet. An
// unknown split is reported as dry.
bool RoutingModel::isDryBranch (int group, int branch) const noexcept
{
    if (group < 0 || group >= (int) groupList.size())
        return true;
    const auto& g = groupList[(size_t) group];
    for (int n = g.first; n <= g.last; ++n)
        if (slotList[(size_t) n].type != 0 && drawnBranch (n) == branch)
            return false;
    return true;
}

// The slot must be in range, because slotList is indexed before the group is tested.
int RoutingModel::drawnBranch (int slot) const noexcept
{
    const int g = groupOf (slot);
    const int b = slotList[(size_t) slot].branch;
    if (g < 0 || b < 1)
        return 1;
    return juce::jmin (b, groupList[(size_t) g].branchCount);
}

int RoutingModel::mainRunEnd (int slot) const noexcept
{
    int last = slot;
    while (last < lastSlot && groupOf (last + 1) < 0)
        ++last;
    return last;
}

float RoutingModel::plainValue (const juce::String& id) const
{
    auto* p = state.getParameter (id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

// Resets the mode, levels and crossovers stored under the first slot. leaveSplit does not touch
// them, so without this a new split would take over the settings of an earlier one that began at
// the same slot.
void RoutingModel::appendSplitDefaults (RoutingEdit& edit, int first) const
{
    juce::StringArray ids { splitModeId (first) };
    for (int m = 0; m < 3; ++m)
        ids.add (splitLevelId (first, m));
    for (int m = 0; m < 2; ++m)
        ids.add (splitCrossoverId (first, m));
    for (const auto& id : ids)
        if (auto* p = state.getParameter (id))
            edit.pairs.emplace_back (id, p->convertFrom0to1 (p->getDefaultValue()));
}

// The first slot goes on firstBranch and the rest of the run on branch 1. With firstBranch 1 the
// second branch starts out empty.
RoutingEdit RoutingModel::openSplit (const juce::String& name, int first, int firstBranch) const
{
    // A split over the run of main-line slots from first, kept apart from the splits on either side.
    RoutingEdit edit { name, {} };
    const int last = mainRunEnd (first);
    for (int n = first; n <= last; ++n)
    {
        edit.pairs.emplace_back (routeBranchId (n), n == first ? (float) firstBranch : 1.0f);
        // Only a split directly before needs the start flag here; without it buildSplitGroups
        // would append these slots to that split.
        edit.pairs.emplace_back (routeStartId (n), n == first && groupOf (first - 1) >= 0 ? 1.0f : 0.0f);
    }
    // The run stopped because the next slot is in a split. Flagging that slot keeps the two splits
    // apart: a new split over slots 2 to 4 sets the flag on slot 5.
    if (last < lastSlot)
        edit.pairs.emplace_back (routeStartId (last + 1), 1.0f);
    appendSplitDefaults (edit, first);
    return edit;
}

RoutingEdit RoutingModel::splitAfter (int j) const
{
    if (j < 0 || j >= lastSlot || groupOf (j + 1) >= 0)
        return { "Split", {} };
    return openSplit ("Split", j + 1, 1);
}

RoutingEdit RoutingModel::moveToNewBranch (int s) const
{
    if (s < 0 || s > lastSlot || groupOf (s) >= 0)
        return { "Move to a new branch", {} };
    return openSplit ("Move to a new branch", s, 2);
}

RoutingEdit RoutingModel::leaveSplit (int from, int to) const
{
    RoutingEdit edit { "Join", {} };
    for (int n = from; n <= to; ++n)
    {
        edit.pairs.emplace_back (routeBranchId (n), 0.0f);
        edit.pairs.emplace_back (routeStartId (n), 0.0f);
    }
    return edit;
}

// Slots up to j stay in the split and those from j + 1 to its end return to the main line, so both
// must belong to the same split.
RoutingEdit RoutingModel::joinAfter (int j) const
{
    if (j < 0 || j >= lastSlot || groupOf (j) < 0 || groupOf (j) != groupOf (j + 1))
        return { "Join", {} };
    return leaveSplit (j + 1, groupList[(size_t) groupOf (j)].last);
}

RoutingEdit RoutingModel::joinSplit (int group) const
{
    if (group < 0 || group >= (int) groupList.size())
        return { "Join", {} };
    return leaveSplit (groupList[(size_t) group].first, groupList[(size_t) group].last);
}

// Moves one slot and closes the gap if its old branch runs empty. Branches that were already empty
// are kept. With slots on 1, 2 and 3, moving the one on 2 to 3 drops branch 2 and renumbers 3 to
// 2.
RoutingEdit RoutingModel::moveToBranch (int s, int b) const
{
    const int group = groupOf (s);
    if (group < 0 || b < 1 || b > maxBranches)
        return { "Move to branch " + juce::String (b), {} };
    const auto& g = groupList[(size_t) group];
    const int count = g.branchCount;
    const int widened = juce::jmax (count, b);

    std::array<int, maxBranches + 1> before {}, after {}, renumber {};
    auto heldBranch = [&] (int n) { return juce::jlimit (1, count, slotList[(size_t) n].branch); };
    auto newBranch = [&] (int n) { return n == s ? b : heldBranch (n); };
    // Counts the slots on each branch before and after the move; index 0 stays unused so that
    // branch numbers index directly.
    for (int n = g.first; n <= g.last; ++n)
    {
        ++before[(size_t) heldBranch (n)];
        ++after[(size_t) newBranch (n)];
    }
    int kept = 0;
    // A branch is dropped only if it held a slot before and holds none now; its renumber entry
    // stays 0.
    for (int k = 1; k <= widened; ++k)
        if (before[(size_t) k] == 0 || after[(size_t) k] > 0)
            renumber[(size_t) k] = ++kept;

    // A single remaining branch is no longer a split, so its slots return to the main line.
    if (kept <= 1)
        return joinSplit (group);

    RoutingEdit edit { "Move to branch " + juce::String (renumber[(size_t) b]), {} };
    for (int n = g.first; n <= g.last; ++n)
    {
        const int target = renumber[(size_t) newBranch (n)];
        if (target != slotList[(size_t) n].branch)
            edit.pairs.emplace_back (routeBranchId (n), (float) target);
    }
    // A renumbered branch takes its level along. The values are read unmodulated, so modulation is
    // not written into the parameter, and before any write, so a shift cannot pick up a level that
    // was just replaced.
    for (int k = 1; k <= count; ++k)
    {
        const int n = renumber[(size_t) k];
        if (n > 0 && n != k)
            edit.pairs.emplace_back (splitLevelId (g.first, n - 1), plainValue (splitLevelId (g.first, k - 1)));
    }
    return edit;
}

RoutingEdit RoutingModel::splitMode (int group, int mode) const
{
    RoutingEdit edit { "Split mode", {} };
    if (group >= 0 && group < (int) groupList.size())
        edit.pairs.emplace_back (splitModeId (groupList[(size_t) group].first), (float) juce::jlimit (0, 3, mode));
    return edit;
}

// Accepts any branch from 1 to 3, even beyond the split's present count, and limits the level to
// -60 to 12 dB.
RoutingEdit RoutingModel::branchLevel (int group, int branch, float dB) const
{
    RoutingEdit edit { "Branch level", {} };
    if (group >= 0 && group < (int) groupList.size() && branch >= 1 && branch <= maxBranches)
        edit.pairs.emplace_back (splitLevelId (groupList[(size_t) group].first, branch - 1),
                                 juce::jlimit (-60.0f, 12.0f, dB));
    return edit;
}
} // namespace lumvar::ui
