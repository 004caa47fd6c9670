/*
 * Keeps a short list of whole plugin states and moves the live state in and out of it. Adding,
 * switching and deleting first capture the live state and store it in the current entry, then
 * change the list; the last two finish in recall(), which applies the chosen state. The
 * fingerprint taken at that point is what detectEdit() later compares with to see whether a copy
 * has been changed. For host saves, write() and read() carry the list as XML, and a state read as
 * text stays text until it is asked for.
 */
#include "processor/Snapshots.h"

#include "processor/LumvarAudioProcessor.h"
#include "processor/StateText.h"
#include "core/XmlReader.h"

#include <algorithm>

namespace lumvar
{
namespace
{
// These names are part of the saved format: renaming one leaves existing saves unreadable to
// read().
const juce::Identifier snapshotsType ("Snapshots");
const juce::Identifier snapshotType ("Snapshot");
const juce::Identifier currentProperty ("current");
const juce::Identifier copyOfProperty ("copyOf");
// A stored state's text beyond this is none of ours (a full state is about 0.6 MB); such a snapshot is dropped on
// reading, as it would otherwise be carried from save to save unread.
constexpr size_t maxStateBytes = 4u << 20;
} // namespace

// Non-empty text means the tree is not built yet. The first call builds it and clears the text, so
// later calls return the tree directly and write() takes its tree branch.
const juce::ValueTree& SnapshotList::Snapshot::state() const
{
    if (text.isNotEmpty())
    {
        // The text passed the same reader when the blob was read, so it builds; the type's letter case is mended
        // as it was for the placeholder.
        tree = LumvarAudioProcessor::asStateTree (xml::read (text).tree);
        text = {};
    }
    return tree;
}

void SnapshotList::Snapshot::setState (juce::ValueTree newState)
{
    tree = std::move (newState);
    // Text left behind would win over the new tree in both state() and write().
    text = {};
}

void SnapshotList::storeCurrent (const juce::ValueTree& tree)
{
    // A ValueTree is a shared handle, so a copy is stored to keep later changes made through the
    // caller's tree out of the entry.
    if (current >= 0 && current < (int) entries.size())
        entries[(size_t) current].setState (tree.createCopy());
}

void SnapshotList::reset()
{
    entries.assign (1, Snapshot {});
    current = 0;
}

bool SnapshotList::add (LumvarAudioProcessor& processor)
{
    const auto live = processor.captureState();
    // Refuses at four entries, and also while some entry is still an unedited copy, so identical
    // copies cannot pile up.
    if ((int) entries.size() >= maxEntries
        || std::any_of (entries.begin(), entries.end(), [] (const auto& e) { return e.copyOf >= 0; }))
        return false;
    storeCurrent (live);
    // The new entry records the old index before current moves on: from a single entry 0, the new
    // entry 1 gets copyOf 0 and becomes current.
    entries.push_back ({ live.createCopy(), current });
    current = (int) entries.size() - 1;
    fingerprint = processor.stateFingerprint();
    return true;
}

bool SnapshotList::switchTo (LumvarAudioProcessor& processor, int index)
{
    const auto live = processor.captureState();
    if (index < 0 || index >= (int) entries.size() || index == current)
        return false;
    // Must come before current changes, or the live state would overwrite the entry being switched
    // to.
    storeCurrent (live);
    current = index;
    recall (processor, entries[(size_t) index].state().createCopy());
    return true;
}

bool SnapshotList::deleteCurrent (LumvarAudioProcessor& processor)
{
    const auto live = processor.captureState();
    if (entries.size() < 2)
        return false;
    storeCurrent (live);
    const int removed = current;
    entries.erase (entries.begin() + removed);
    // Links follow the entries as they move down. With entry 1 removed, a copyOf of 1 becomes -1
    // and a copyOf of 2 becomes 1.
    for (auto& e : entries)
    {
        if (e.copyOf == removed)
            e.copyOf = -1;
        else if (e.copyOf > removed)
            --e.copyOf;
    }
    // The following entry slides into the freed index and becomes current; if the last was
    // removed, the one before it does, so removing 3 of 0 to 3 selects 2.
    current = removed < (int) entries.size() ? removed : removed - 1;
    recall (processor, entries[(size_t) current].state().createCopy());
    return true;
}

void SnapshotList::recall (LumvarAudioProcessor& processor, const juce::ValueTree& tree)
{
    auto* bypass = processor.stateTree.getParameter ("bypass");
    // Read before the state is applied, since applying it can change the switch.
    const float kept = bypass != nullptr ? bypass->getValue() : 0.0f;
    // An entry without a state leaves the live state as it is, but its fingerprint is still taken
    // below.
    if (tree.isValid())
        processor.applyState (tree);
    if (bypass != nullptr && bypass->getValue() != kept)
        bypass->setValueNotifyingHost (kept);
    // Taken after bypass is put back, so that this correction does not look like an edit to
    // detectEdit().
    fingerprint = processor.stateFingerprint();
}

void SnapshotList::detectEdit (LumvarAudioProcessor& processor)
{
    if (current < 0 || current >= (int) entries.size())
        return;
    auto& entry = entries[(size_t) current];
    const auto now = processor.stateFingerprint();
    // This goes one way: undoing the edit by hand does not make the entry a copy again.
    if (entry.copyOf >= 0 && now != fingerprint)
    {
        entry.copyOf = -1;
        fingerprint = now;
    }
}

void SnapshotList::write (stateText::Writer& writer, const juce::ValueTree& live) const
{
    juce::NamedValueSet listProperties;
    listProperties.set (currentProperty, current);
    writer.open (snapshotsType, listProperties);
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        const auto& entry = entries[(size_t) i];
        juce::NamedValueSet properties;
        properties.set (copyOfProperty, entry.copyOf);
        // The current entry is excluded because its stored text may be older than the live state.
        if (i != current && entry.text.isNotEmpty())
        {
            // Still the text it was read as: written back unchanged.
            writer.open (snapshotType, properties);
            writer.raw (entry.text);
            writer.close (snapshotType);
        }
        else if (const auto& state = i == current ? live : entry.tree; state.isValid())
        {
            writer.open (snapshotType, properties);
            writer.element (state);
            writer.close (snapshotType);
        }
        else
        {
            // No state to write: read() skips an element without children and supplies a blank
            // entry if none remain.
            writer.empty (snapshotType, properties);
        }
    }
    writer.close (snapshotsType);
}

void SnapshotList::read (juce::ValueTree element)
{
    entries.clear();
    if (element.isValid())
    {
        for (auto child : element)
        {
            if ((int) entries.size() >= maxEntries)
                break;
            if (! child.hasType (snapshotType) || child.getNumChildren() == 0)
                continue;
            // A snapshot is recalled as a whole state, so only a state may be one.
            auto state = LumvarAudioProcessor::asStateTree (child.getChild (0));
            if (! state.isValid())
                continue;
            // A ValueTree has at most one parent, so the state leaves the element before an entry
            // keeps it. Only the child's own list changes, not the one being looped over.
            child.removeChild (child.getChild (0), nullptr);
            Snapshot entry;
            entry.copyOf = (int) child.getProperty (copyOfProperty, -1);
            // This property marks a placeholder whose state is still unparsed text; otherwise the
            // tree itself is kept.
            if (const auto* text = state.getPropertyPointer (xml::deferredText))
            {
                if ((size_t) text->toString().getNumBytesAsUTF8() > maxStateBytes)
                    continue;
                entry.text = text->toString();
            }
            else
            {
                entry.tree = std::move (state);
            }
            entries.push_back (std::move (entry));
        }
    }
    // A link past the end would name no entry: with two entries, a copyOf of 2 becomes -1.
    for (auto& entry : entries)
        if (entry.copyOf >= (int) entries.size())
            entry.copyOf = -1;
    // The list is never left empty, which the clamp below and the indexing by current rely on.
    if (entries.empty())
        entries.push_back ({});
    // A saved index of 7 with three entries becomes 2, and a missing one becomes 0.
    current = element.isValid() ? juce::jlimit (0, (int) entries.size() - 1, (int) element.getProperty (currentProperty, 0)) : 0;
}
} // namespace lumvar
