#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

namespace lumvar
{
class LumvarAudioProcessor;
namespace stateText { class Writer; }

/** One to four whole states the editor's snapshot buttons switch between, kept by the processor across editor
    instances and saved with the host's state. Message thread only. */
struct SnapshotList
{
    class Snapshot
    {
    public:
        Snapshot() = default;
        Snapshot (juce::ValueTree stateToKeep, int copiedFrom) : copyOf (copiedFrom), tree (std::move (stateToKeep)) {}

        /** The stored state, or an empty tree. One read from a host blob is kept as its text until it is first
            asked for: a blob holds up to four of them, and most are never recalled. */
        const juce::ValueTree& state() const;
        void setState (juce::ValueTree newState);
        bool hasState() const { return text.isNotEmpty() || tree.isValid(); }

        int copyOf = -1;   // the entry this one still equals, or negative

    private:
        friend struct SnapshotList;
        mutable juce::ValueTree tree;
        mutable juce::String text;
    };

    static constexpr int maxEntries = 4;
    std::vector<Snapshot> entries { Snapshot {} };
    int current = 0;
    /** The live state's fingerprint when the current entry was last made or recalled. */
    std::uint64_t fingerprint = 0;

    void storeCurrent (const juce::ValueTree& tree);
    /** Back to the starting form: one entry without a state. */
    void reset();

    // The editor's buttons, by the rules of the list; false when the rule refuses.
    bool add (LumvarAudioProcessor& processor);
    bool switchTo (LumvarAudioProcessor& processor, int index);
    bool deleteCurrent (LumvarAudioProcessor& processor);
    /** Applies a stored state, keeps the bypass switch where it was and takes the fingerprint. */
    void recall (LumvarAudioProcessor& processor, const juce::ValueTree& tree);
    /** Marks an unedited copy as edited once the live state no longer matches it. */
    void detectEdit (LumvarAudioProcessor& processor);

    /** Writes the "Snapshots" element of a host blob; the current entry holds `live`, not its stored tree. */
    void write (stateText::Writer& writer, const juce::ValueTree& live) const;
    /** Replaces the list from a blob's "Snapshots" element, moving the accepted states out of it; an invalid
        element resets the list. Only a "LumvarState" (any letter case) counts as a snapshot's state. */
    void read (juce::ValueTree element);
};
} // namespace lumvar
