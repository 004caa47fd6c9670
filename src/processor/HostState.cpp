#include "processor/LumvarAudioProcessor.h"

#include "processor/StateText.h"
#include "core/XmlReader.h"
#include "processor/StateUpgrade.h"
#include "processor/UnknownContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumvar
{
namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier versionProperty ("stateVersion");
const juce::Identifier modulationStateType ("ModulationState");
const juce::Identifier snapshotsType ("Snapshots");
const juce::String stateTypeName ("LumvarState");
constexpr int blobMagic = 0x21324356;

juce::ValueTree firstChildOfType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (const auto& child : tree)
        if (child.hasType (type))
            return child;
    return {};
}

juce::String idOf (const juce::ValueTree& child)
{
    if (const auto* id = child.getPropertyPointer (idProperty))
        return id->toString();
    return {};
}

juce::ValueTree entryOf (const juce::String& id, float value)
{
    juce::ValueTree entry (paramType);
    entry.setProperty (idProperty, id, nullptr);
    entry.setProperty (valueProperty, (double) value, nullptr);
    return entry;
}

/** Moves every child of `from` to the end of `to`, in order; no copies. */
void moveChildren (juce::ValueTree& from, juce::ValueTree& to)
{
    std::vector<juce::ValueTree> children (from.begin(), from.end());
    from.removeAllChildren (nullptr);
    for (auto& child : children)
        to.appendChild (child, nullptr);
}
} // namespace

bool LumvarAudioProcessor::isStateTree (const juce::ValueTree& tree)
{
    return tree.isValid() && tree.getType().toString().equalsIgnoreCase (stateTypeName);
}

juce::ValueTree LumvarAudioProcessor::asStateTree (juce::ValueTree tree)
{
    if (! isStateTree (tree))
        return {};
    if (tree.getType().toString() == stateTypeName)
        return tree;
    // Replacing the live tree with this one would rename it, and the host's next blob with it.
    juce::ValueTree renamed (stateTypeName);
    renamed.copyPropertiesFrom (tree, nullptr);
    moveChildren (tree, renamed);
    return renamed;
}

juce::ValueTree LumvarAudioProcessor::copyStateTree()
{
    auto tree = stateTree.copyState();
    if (! tree.isValid())
        return tree;
    // copyState already made a deep copy of the effect entries: they are moved over, not copied again.
    auto effects = effectTree.copyState();
    moveChildren (effects, tree);
    return tree;
}

juce::ValueTree LumvarAudioProcessor::captureState()
{
    auto tree = copyStateTree();
    if (! tree.isValid())
        return tree;
    tree.setProperty (versionProperty, stateVersion, nullptr);
    tree.appendChild (modulation.writeState(), nullptr);
    return tree;
}

void LumvarAudioProcessor::writeHostState (juce::MemoryBlock& destData)
{
    const auto state = captureState();
    if (! state.isValid())
        return;

    // The blob's own additions go on the root only; the current snapshot is the captured state as it is.
    juce::NamedValueSet properties;
    for (int i = 0; i < state.getNumProperties(); ++i)
        properties.set (state.getPropertyName (i), state.getProperty (state.getPropertyName (i)));
    properties.set ("masterLocked", masterLocked.load());
    properties.set ("latencyMode", lowLatency.load() ? "low" : "normal");
    properties.set ("presetKey", presets.currentPresetKey());
    properties.set ("presetName", presets.currentPresetName());

    // The layout of copyXmlToBinary: magic, length, the single-line text and a zero byte. The text is written
    // straight from the trees, as XmlElement would write them.
    destData.reset();
    {
        juce::MemoryOutputStream out (destData, false);
        out.preallocate ((size_t) lastBlobSize + 4096);
        out.writeInt (blobMagic);
        out.writeInt (0);
        stateText::Writer writer (out);
        writer.header();
        writer.open (state.getType(), properties);
        for (const auto& child : state)
            writer.element (child);
        snapshots.write (writer, state);
        writer.close (state.getType());
        writer.flush();
        out.writeByte (0);
    }
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &length, sizeof (length));
    lastBlobSize = destData.getSize();
}

namespace
{
/** The state tree of a host blob, or none: a blob shorter than its length field says is truncated, and text that
    the bounded reader refuses is damaged or hostile; either is refused rather than applied in part. */
juce::ValueTree readBlob (const void* data, int size)
{
    if (data == nullptr || size <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != (juce::uint32) blobMagic)
        return {};
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || (juce::int64) length > (juce::int64) size - 8)
        return {};

    // Snapshot states are checked in full but built only when recalled.
    static const xml::Options options { {}, { "Snapshots", "Snapshot" } };
    if ((size_t) length > options.limits.maxBytes)
        return {};
    auto read = xml::read (juce::String::fromUTF8 (bytes + 8, length), options);
    if (! read)
        juce::Logger::writeToLog ("Lumvara: host state refused: " + read.error);
    return read.tree;
}
} // namespace

void LumvarAudioProcessor::readHostState (const void* data, int sizeInBytes)
{
    // Only our own state is taken: anything else would rename the live tree and lose the project's state.
    auto tree = asStateTree (readBlob (data, sizeInBytes));
    if (! tree.isValid())
        return;
    const int version = (int) tree.getProperty (versionProperty, 0);
    if (! tree.hasProperty (versionProperty) || version < 5 || version > stateVersion)
        return;

    setLowLatency (tree.getProperty ("latencyMode").toString() == "low");

    const auto key = tree.getProperty ("presetKey").toString();
    const auto name = tree.getProperty ("presetName").toString();
    tree.removeProperty ("presetKey", nullptr);
    tree.removeProperty ("presetName", nullptr);

    masterLocked.exchange ((bool) tree.getProperty ("masterLocked", false));
    tree.removeProperty ("masterLocked", nullptr);

    const auto list = firstChildOfType (tree, snapshotsType);
    snapshots.read (list);
    tree.removeChild (list, nullptr);

    // The tree was made here, so it is applied without another copy.
    applyOwnState (std::move (tree));
    presets.setShown (key, name);
}

const juce::StringArray& LumvarAudioProcessor::masterParameterIds()
{
    static const juce::StringArray ids { "input_gain",          "output_gain",      "master.mix",        "master.recycle",
                                         "magnitude",           "master.drive.on",  "master.drive.mode", "master.drive.amount",
                                         "master.drive.tone",   "master.drive.position", "master.comp.on", "master.comp.mode",
                                         "master.comp.amount",  "master.bass.on",   "master.bass.freq" };
    return ids;
}

juce::RangedAudioParameter* LumvarAudioProcessor::findParameter (const juce::String& id) const
{
    if (auto* p = stateTree.getParameter (id))
        return p;
    return effectTree.getParameter (id);
}

void LumvarAudioProcessor::addMissingDefaults (const IdSet& present, juce::ValueTree& target,
                                               juce::AudioProcessor& owner)
{
    for (auto* p : owner.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        if (id == "bypass" || id == "master.bass.solo" || present.count (id) > 0)
            continue;
        target.appendChild (entryOf (id, ranged->convertFrom0to1 (ranged->getDefaultValue())), nullptr);
    }
}

bool LumvarAudioProcessor::migrateState (juce::ValueTree& state, int fromVersion)
{
    return lumvar::migrateState (state, fromVersion);
}

void LumvarAudioProcessor::applyState (const juce::ValueTree& tree)
{
    if (isStateTree (tree))
        applyOwnState (tree.createCopy());
}

void LumvarAudioProcessor::applyOwnState (juce::ValueTree tree)
{
    auto t = asStateTree (std::move (tree));
    if (! t.isValid())
        return;
    recycleClearRequest.exchange (true);

    migrateState (t, (int) t.getProperty (versionProperty, 5));
    // The latency mode is read from a host blob's root only; kept on the live tree it would be copied into every
    // snapshot and preset as whatever text the blob held.
    t.removeProperty ("latencyMode", nullptr);

    auto modulationState = firstChildOfType (t, modulationStateType);
    if (modulationState.isValid())
        t.removeChild (modulationState, nullptr);

    // One walk sorts the entries into the two trees and notes which parameters the state holds. The upgrade has
    // dropped values that are not finite numbers, so those parameters take their defaults; a snapshot list never
    // belongs to a state being applied (it would be saved back beside the real one).
    const auto& known = knownParameters();
    std::vector<bool> present[2] { std::vector<bool> ((size_t) getParameters().size()),
                                   std::vector<bool> ((size_t) effectParameterHost.getParameters().size()) };
    // Entries go in the parameters' own order, whatever order the state lists them in, so that states applied in
    // turn lay their trees out alike and the next one can be written over the live trees in place. What is not a
    // parameter, and a parameter's later duplicates, follow in the state's order.
    std::vector<juce::ValueTree> entries[2] { std::vector<juce::ValueTree> (present[0].size()),
                                              std::vector<juce::ValueTree> (present[1].size()) };
    std::vector<juce::ValueTree> extras[2];
    std::array<juce::ValueTree, numSlots> types, switches;

    const auto place = [&] (const juce::ValueTree& child, const KnownParameter* parameter)
    {
        if (parameter == nullptr)
        {
            extras[0].push_back (child);
            return;
        }
        auto& entry = entries[parameter->effect][(size_t) parameter->index];
        (entry.isValid() ? extras[parameter->effect].emplace_back() : entry) = child;
        present[parameter->effect][(size_t) parameter->index] = true;
        if (parameter->slot >= 0)
            if (auto& first = parameter->slotType ? types[(size_t) parameter->slot] : switches[(size_t) parameter->slot]; ! first.isValid())
                first = child;
    };

    // A parameter's first entry is the one that counts; later ones, and a second modulation state, would be
    // written back beside it. Whatever is unknown is kept only within its budget.
    UnknownContent unknown;
    for (const auto& child : t)
    {
        if (child.hasType (snapshotsType) || child.hasType (modulationStateType))
            continue;
        if (const auto found = known.find (idOf (child)); found != known.end())
        {
            if (! present[found->second.effect][(size_t) found->second.index])
                place (child, &found->second);
        }
        else if (unknown.keep (child))
        {
            place (child, nullptr);
        }
    }
    unknown.trimProperties (t);

    // Defaults for what the state lacks, the processor's own parameters first. "bypass" and "master.bass.solo"
    // keep their values: the replacement would reset an absent entry to its default, so they get an entry
    // holding their current value.
    for (const int effect : { 0, 1 })
    {
        auto& owner = effect == 0 ? (juce::AudioProcessor&) *this : (juce::AudioProcessor&) effectParameterHost;
        const auto& all = owner.getParameters();
        for (int i = 0; i < all.size(); ++i)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
            if (ranged == nullptr || present[effect][(size_t) i])
                continue;
            const auto id = ranged->getParameterID();
            if (id != "bypass" && id != "master.bass.solo")
                place (entryOf (id, ranged->convertFrom0to1 (ranged->getDefaultValue())), &known.find (id)->second);
        }
    }
    for (const auto* id : { "bypass", "master.bass.solo" })
        if (const auto found = known.find (id); found != known.end() && ! present[0][(size_t) found->second.index])
            if (auto* p = stateTree.getParameter (id))
                place (entryOf (id, p->convertFrom0to1 (p->getValue())), &found->second);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto& type = types[(size_t) slot];
        auto& enabled = switches[(size_t) slot];
        if (! type.isValid() || ! enabled.isValid())
            continue;
        // The type as the parameter will hold it: a value below the range is an empty slot too.
        auto* parameter = findParameter (idOf (type));
        const auto raw = (float) (double) type.getProperty (valueProperty);
        const auto held = parameter != nullptr ? parameter->convertFrom0to1 (parameter->convertTo0to1 (raw)) : raw;
        if (std::nearbyint (held) == 0.0f)
            enabled.setProperty (valueProperty, 0.0, nullptr);
    }

    t.removeAllChildren (nullptr);
    juce::ValueTree effects (effectTree.state.getType());
    for (const int effect : { 0, 1 })
    {
        auto& target = effect == 0 ? t : effects;
        for (auto* list : { &entries[effect], &extras[effect] })
            for (auto& child : *list)
                if (child.isValid())
                    target.appendChild (child, nullptr);
        entries[effect].clear();
        extras[effect].clear();
    }

    ++slotControls.suspendCount;
    installTrees (std::move (t), std::move (effects));

    slotControls.rebindAll();
    --slotControls.suspendCount;

    modulation.readState (modulationState);
    modulation.syncGateRows();

    if (auto* scene = stateTree.getParameter ("seq.scene"))
    {
        const int s = juce::jlimit (0, 7, (int) std::nearbyint (scene->convertFrom0to1 (scene->getValue())));
        modulation.getSequencer().setSceneNow (s);
        modulation.getSequencer().setSelectedScene (s);
    }

    for (int slot = 0; slot < numSlots; ++slot)
        rememberEchoChamberStyle (slot);

    // Outside a preset load the history starts empty. What changed after the trees were replaced (the slot
    // controls' rebinding, values the parameters rounded) is written into the trees first: their next flush
    // would otherwise record unnamed steps whose undo takes back part of what was applied.
    if (! loadingFlag)
    {
        writeValuesIntoTrees();
        undoManager.clearUndoHistory();
    }
}

const LumvarAudioProcessor::KnownParameters& LumvarAudioProcessor::knownParameters()
{
    if (! parameterIndex.empty())
        return parameterIndex;
    for (const int effect : { 0, 1 })
    {
        auto& owner = effect == 0 ? (juce::AudioProcessor&) *this : (juce::AudioProcessor&) effectParameterHost;
        const auto& all = owner.getParameters();
        for (int i = 0; i < all.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
                parameterIndex.emplace (ranged->getParameterID(), KnownParameter { effect == 1, i, -1, false });
    }
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (auto found = parameterIndex.find (slotPrefix (slot) + "type"); found != parameterIndex.end())
            found->second.slot = slot, found->second.slotType = true;
        if (auto found = parameterIndex.find (slotPrefix (slot) + "enabled"); found != parameterIndex.end())
            found->second.slot = slot;
    }
    return parameterIndex;
}

void LumvarAudioProcessor::replaceTrees (juce::ValueTree t)
{
    // Split in one walk: moving entries one at a time to the front of the other tree costs a shift of every
    // entry each time, ten thousand times over.
    const auto& known = knownParameters();
    std::vector<juce::ValueTree> hostEntries, effectEntries;
    hostEntries.reserve ((size_t) t.getNumChildren());
    effectEntries.reserve ((size_t) t.getNumChildren());
    for (const auto& child : t)
    {
        const auto found = known.find (idOf (child));
        (found != known.end() && found->second.effect ? effectEntries : hostEntries).push_back (child);
    }

    t.removeAllChildren (nullptr);
    for (auto& child : hostEntries)
        t.appendChild (child, nullptr);
    juce::ValueTree effects (effectTree.state.getType());
    for (auto& child : effectEntries)
        effects.appendChild (child, nullptr);
    installTrees (std::move (t), std::move (effects));
}

namespace
{
/** True when both trees hold flat entries of the same types and ids in the same order. */
bool sameLayout (const juce::ValueTree& live, const juce::ValueTree& next)
{
    const int n = live.getNumChildren();
    if (n != next.getNumChildren() || live.getType() != next.getType())
        return false;
    for (int i = 0; i < n; ++i)
    {
        const auto a = live.getChild (i), b = next.getChild (i);
        if (a.getType() != b.getType() || a.getNumChildren() != 0 || b.getNumChildren() != 0)
            return false;
        const auto* idA = a.getPropertyPointer (idProperty);
        const auto* idB = b.getPropertyPointer (idProperty);
        if ((idA == nullptr) != (idB == nullptr) || (idA != nullptr && *idA != *idB))
            return false;
    }
    return true;
}
} // namespace

bool LumvarAudioProcessor::writeOverLiveTree (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& next)
{
    auto& live = tree.state;
    if (! sameLayout (live, next))
        return false;
    const bool effect = &tree == &effectTree;
    const auto& all = tree.processor.getParameters();
    live.copyPropertiesFrom (next, nullptr);
    for (int i = 0; i < live.getNumChildren(); ++i)
    {
        auto entry = live.getChild (i);
        const auto source = next.getChild (i);
        if (! entry.isEquivalentTo (source))
        {
            // Each changed property tells the parameter tree, which sets its parameter from the entry.
            entry.copyPropertiesFrom (source, nullptr);
            continue;
        }
        // An unchanged entry may still differ from its parameter when a change has not yet been written into the
        // tree; a replacement would set the parameter from the entry, so the tree is told the entry changed.
        if (! entry.hasType (paramType))
            continue;
        if (auto* p = parameterOfEntry (entry, i, all, effect))
        {
            const auto held = p->convertFrom0to1 (p->getValue());
            const auto wanted = (float) entry.getProperty (valueProperty, p->convertFrom0to1 (p->getDefaultValue()));
            if (held != wanted)
                entry.sendPropertyChangeMessage (valueProperty);
        }
    }
    return true;
}

void LumvarAudioProcessor::installTrees (juce::ValueTree host, juce::ValueTree effects)
{
    // A state laid out like the live trees is written over them entry by entry: replacing them would have the
    // parameter trees look every parameter up by name and set it again, though a preset changes only a few.
    if (sameLayout (effectTree.state, effects) && sameLayout (stateTree.state, host))
    {
        writeOverLiveTree (effectTree, effects);
        writeOverLiveTree (stateTree, host);
        if (! loadingFlag)
            undoManager.clearUndoHistory();
        return;
    }
    if (loadingFlag)
    {
        effectTree.state = effects;
        stateTree.state = host;
    }
    else
    {
        // The shared undo history is cleared by the replacements.
        effectTree.replaceState (effects);
        stateTree.replaceState (host);
    }
}

void LumvarAudioProcessor::loadPresetState (const juce::ValueTree& tree, bool privateCopy)
{
    const auto apply = [&]
    {
        if (! privateCopy)
            applyState (tree);
        else if (isStateTree (tree))
            applyOwnState (tree);
    };
    if (! masterLocked.load())
    {
        apply();
        return;
    }
    std::vector<std::pair<juce::RangedAudioParameter*, float>> kept;
    for (const auto& id : masterParameterIds())
        if (auto* p = findParameter (id))
            kept.emplace_back (p, p->getValue());
    apply();
    for (auto& [p, value] : kept)
        p->setValueNotifyingHost (value);
}

void LumvarAudioProcessor::runWhileLoading (const std::function<void()>& fn)
{
    const bool previous = loadingFlag;
    loadingFlag = true;
    fn();
    loadingFlag = previous;
    writeValuesIntoTrees();
}

juce::RangedAudioParameter* LumvarAudioProcessor::parameterOfEntry (const juce::ValueTree& entry, int position,
                                                                  const juce::Array<juce::AudioProcessorParameter*>& all,
                                                                  bool effect)
{
    const auto* id = entry.getPropertyPointer (idProperty);
    if (id == nullptr)
        return nullptr;
    const auto text = id->toString();
    // Applied states list the parameters in their own order, so the entry's position names it first time.
    if (position < all.size())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[position]); ranged != nullptr && ranged->paramID == text)
            return ranged;
    const auto& known = knownParameters();
    const auto found = known.find (text);
    if (found == known.end() || found->second.effect != effect)
        return nullptr;
    return dynamic_cast<juce::RangedAudioParameter*> (all[found->second.index]);
}

void LumvarAudioProcessor::writeValuesIntoTrees()
{
    for (auto* tree : { &effectTree, &stateTree })
    {
        const bool effect = tree == &effectTree;
        const auto& all = tree->processor.getParameters();
        // The parameter tree listens to its state through a private base; a C-style cast is the one way to name it.
        auto* treeListener = (juce::ValueTree::Listener*) tree;
        for (int i = 0; i < tree->state.getNumChildren(); ++i)
        {
            auto child = tree->state.getChild (i);
            // The tree's own listener would look the parameter up by name again only to find the value it
            // already holds; ten thousand of those make up much of a load.
            if (auto* p = parameterOfEntry (child, i, all, effect))
                child.setPropertyExcludingListener (treeListener, valueProperty,
                                                    (double) p->convertFrom0to1 (p->getValue()), nullptr);
        }
    }
}

//==============================================================================
void LumvarAudioProcessor::moveSlot (int a, int b)
{
    if (a == b)
        return;
    ++slotControls.suspendCount;
    const auto prefixA = slotPrefix (a), prefixB = slotPrefix (b);
    for (auto* tree : { &stateTree, &effectTree })
        for (auto* p : tree->processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || dynamic_cast<SlotControl*> (p) != nullptr)
                continue;
            const auto id = ranged->getParameterID();
            if (! id.startsWith (prefixA))
                continue;
            if (auto* other = tree->getParameter (prefixB + id.substring (prefixA.length())))
            {
                const float va = ranged->getValue(), vb = other->getValue();
                ranged->setValueNotifyingHost (vb);
                other->setValueNotifyingHost (va);
            }
        }
    slotControls.rebindAll();
    --slotControls.suspendCount;
    modulation.swapSlotReferences (a, b);
    styleMemory.exchange (a, b);
}

void LumvarAudioProcessor::setLowLatency (bool on)
{
    if (lowLatency.exchange (on) == on)
        return;
    triggerAsyncUpdate();
    sendChangeMessage();
}

void LumvarAudioProcessor::rememberEchoChamberStyle (int slot) { styleMemory.remember (slot); }

bool LumvarAudioProcessor::echoChamberStyleEdited (int slot) const { return styleMemory.edited (slot); }

std::uint64_t LumvarAudioProcessor::stateFingerprint() const
{
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h] (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        h = (h ^ (std::uint64_t) bits) * 1099511628211ull;
    };
    const auto* bypass = stateTree.getParameter ("bypass");
    for (auto* p : getParameters())
        if (p != bypass)
            mix (p->getValue());
    for (auto* p : effectParameterHost.getParameters())
        mix (p->getValue());
    return h;
}
} // namespace lumvar
