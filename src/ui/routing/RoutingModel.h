#pragma once

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace lumvar::ui
{
/** One slot as the routing page sees it. */
struct RoutingSlot
{
    int branch = 0;
    bool startsSplit = false;
    int type = 0;
    bool enabled = true;

    bool operator== (const RoutingSlot& o) const noexcept
    {
        return branch == o.branch && startsSplit == o.startsSplit && type == o.type && enabled == o.enabled;
    }
    bool operator!= (const RoutingSlot& o) const noexcept { return ! (*this == o); }
};

/** Consecutive slots that run as parallel branches; its parameters are keyed by its first slot. */
struct SplitGroup
{
    int first = 0;
    int last = 0;
    int branchCount = 2;

    bool operator== (const SplitGroup& o) const noexcept
    {
        return first == o.first && last == o.last && branchCount == o.branchCount;
    }
    bool operator!= (const SplitGroup& o) const noexcept { return ! (*this == o); }
};

using RoutingSlots = std::array<RoutingSlot, (size_t) numSlots>;

/** Groups slots into splits by the same rule the audio graph uses, so what is shown is what is heard. */
std::vector<SplitGroup> buildSplitGroups (const RoutingSlots& slots);

/** A routing change: parameter writes in order (identifier, plain value) under one undo name. */
struct RoutingEdit
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> pairs;
};

/** Writes every pair through the state tree inside one undo transaction of the edit's name, each as a host
    gesture; pairs naming no parameter are skipped. The write is recorded synchronously, so the step holds the
    whole edit and nothing of it leaks into the next one when the tree flushes. */
void applyRoutingEdit (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo, const RoutingEdit& edit);

/** Sets one parameter's value in the state tree through the undo manager (none: unrecorded); the value is
    snapped to the parameter's range first. False when no such parameter exists. */
bool writeParameter (juce::AudioProcessorValueTreeState& state, juce::UndoManager* undo, const juce::String& id,
                     float plainValue);

/** The routing page's picture of the routing parameters, and the parameter writes of its edits. It owns no
    routing state: `sync` rebuilds everything from the parameters. */
class RoutingModel
{
public:
    RoutingModel (juce::AudioProcessorValueTreeState& state, const ModulationEngine& engine);

    /** Rebuilds the model; true when anything the page draws changed. */
    bool sync();

    const RoutingSlots& slots() const noexcept { return slotList; }
    const std::vector<SplitGroup>& groups() const noexcept { return groupList; }
    /** The index of the slot's split, or -1 on the main line. */
    int groupOf (int slot) const noexcept;
    /** The split that starts at the slot, or -1. */
    int groupStartingAt (int slot) const noexcept;
    /** The split's mode 0..3 (-1 until read). */
    int modeOf (int group) const noexcept;
    /** A branch's level in dB as modulated now, branch 1..3; empty until read. */
    std::optional<float> levelOf (int group, int branch) const noexcept;
    /** True when no slot of the split on that branch holds an effect. */
    bool isDryBranch (int group, int branch) const noexcept;
    /** The branch a slot is drawn on: its branch limited to its split's count, 1 on the main line. */
    int drawnBranch (int slot) const noexcept;
    /** The last slot of the run of main-line slots starting at the slot. */
    int mainRunEnd (int slot) const noexcept;

    // Edits: each returns the pairs to write; empty when its precondition does not hold.
    RoutingEdit splitAfter (int slot) const;
    RoutingEdit moveToNewBranch (int slot) const;
    RoutingEdit joinAfter (int slot) const;
    RoutingEdit joinSplit (int group) const;
    RoutingEdit moveToBranch (int slot, int branch) const;
    RoutingEdit splitMode (int group, int mode) const;
    RoutingEdit branchLevel (int group, int branch, float dB) const;

    /** The plain value of a parameter now, unmodulated; 0 when missing. */
    float plainValue (const juce::String& id) const;

private:
    int rawInt (const std::atomic<float>* p) const noexcept;
    static float modulated (const ModulationEngine::Target* target, const std::atomic<float>* fallback) noexcept;
    void appendSplitDefaults (RoutingEdit& edit, int first) const;
    RoutingEdit openSplit (const juce::String& name, int first, int firstBranch) const;
    RoutingEdit leaveSplit (int from, int to) const;

    juce::AudioProcessorValueTreeState& state;

    struct SlotSources
    {
        const std::atomic<float>* branch = nullptr;
        const std::atomic<float>* start = nullptr;
        const std::atomic<float>* type = nullptr;
        const std::atomic<float>* enabledRaw = nullptr;
        const ModulationEngine::Target* enabledTarget = nullptr;
        const std::atomic<float>* mode = nullptr;
        std::array<const std::atomic<float>*, 3> levelRaw {};
        std::array<const ModulationEngine::Target*, 3> levelTarget {};
    };
    std::array<SlotSources, (size_t) numSlots> sources;

    RoutingSlots slotList;
    std::vector<SplitGroup> groupList;
    std::array<int, (size_t) numSlots> slotGroup;
    std::vector<int> modes;
    std::vector<std::optional<float>> levels;
    std::vector<int> levelOffsets;
};
} // namespace lumvar::ui
