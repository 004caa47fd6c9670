#include "processor/LumvarAudioProcessor.h"

#include "processor/StateUpgrade.h"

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
const juce::Identifier modulationStateType ("ModulationState");
const juce::Identifier snapshotsType ("Snapshots");
const juce::Identifier snapshotType ("Snapshot");

juce::ValueTree firstChildOfType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    for (const auto& child : tree)
        if (child.hasType (type))
            return child;
    return {};
}

juce::ValueTree firstChildWithId (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString() == id)
            return child;
    return {};
}

bool isFiniteValue (const juce::var& v)
{
    return std::isfinite ((double) v) && ! v.toString().containsIgnoreCase ("nan")
           && ! v.toString().containsIgnoreCase ("inf");
}
} // namespace

juce::ValueTree LumvarAudioProcessor::copyStateTree()
{
    auto tree = stateTree.copyState();
    if (! tree.isValid())
        return tree;
    for (const auto& child : effectTree.copyState())
        tree.appendChild (child.createCopy(), nullptr);
    return tree;
}

juce::ValueTree LumvarAudioProcessor::captureState()
{
    auto tree = copyStateTree();
    if (! tree.isValid())
        return tree;
    tree.setProperty ("stateVersion", stateVersion, nullptr);
    tree.appendChild (modulation.writeState(), nullptr);
    return tree;
}

void LumvarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto root = captureState();
    if (! root.isValid())
        return;
    const auto live = captureState();

    juce::ValueTree list (snapshotsType);
    list.setProperty ("current", snapshots.current, nullptr);
    for (int i = 0; i < (int) snapshots.entries.size(); ++i)
    {
        const auto& entry = snapshots.entries[(size_t) i];
        juce::ValueTree snapshot (snapshotType);
        snapshot.setProperty ("copyOf", entry.copyOf, nullptr);
        const auto& state = i == snapshots.current ? live : entry.state;
        if (state.isValid())
            snapshot.appendChild (state.createCopy(), nullptr);
        list.appendChild (snapshot, nullptr);
    }
    root.appendChild (list, nullptr);
    root.setProperty ("masterLocked", masterLocked.load(), nullptr);
    root.setProperty ("latencyMode", lowLatency.load() ? "low" : "normal", nullptr);
    root.setProperty ("presetKey", presets.currentPresetKey(), nullptr);
    root.setProperty ("presetName", presets.currentPresetName(), nullptr);

    if (auto xml = root.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
/** The XML of a host blob, or none: a blob shorter than its length field says is truncated, and text that does
    not parse cleanly is damaged; either is refused rather than applied in part. */
std::unique_ptr<juce::XmlElement> readBlob (const void* data, int size)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || size <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || (juce::int64) length > (juce::int64) size - 8)
        return {};
    juce::XmlDocument document (juce::String::fromUTF8 (bytes + 8, length));
    auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};
    return xml;
}
} // namespace

void LumvarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readBlob (data, sizeInBytes);
    // Only our own state is taken: anything else would rename the live tree and lose the project's state.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTree.state.getType().toString()))
        return;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    const int version = (int) tree.getProperty ("stateVersion", 0);
    if (! tree.hasProperty ("stateVersion") || version < 5 || version > stateVersion)
        return;
    if (! tree.hasType (stateTree.state.getType()))
    {
        juce::ValueTree renamed (stateTree.state.getType());
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    setLowLatency (tree.getProperty ("latencyMode").toString() == "low");

    const auto key = tree.getProperty ("presetKey").toString();
    const auto name = tree.getProperty ("presetName").toString();
    tree.removeProperty ("presetKey", nullptr);
    tree.removeProperty ("presetName", nullptr);

    masterLocked.exchange ((bool) tree.getProperty ("masterLocked", false));
    tree.removeProperty ("masterLocked", nullptr);

    snapshots.entries.clear();
    snapshots.current = 0;
    if (auto list = firstChildOfType (tree, snapshotsType); list.isValid())
    {
        for (const auto& child : list)
            if (child.hasType (snapshotType) && child.getNumChildren() > 0
                && (int) snapshots.entries.size() < SnapshotList::maxEntries)
                snapshots.entries.push_back ({ child.getChild (0).createCopy(), (int) child.getProperty ("copyOf", -1) });
        for (auto& entry : snapshots.entries)
            if (entry.copyOf >= (int) snapshots.entries.size())
                entry.copyOf = -1;
        if (snapshots.entries.empty())
            snapshots.entries.push_back ({});
        snapshots.current = juce::jlimit (0, (int) snapshots.entries.size() - 1, (int) list.getProperty ("current", 0));
        tree.removeChild (list, nullptr);
    }
    else
    {
        snapshots.entries.push_back ({});
    }

    applyState (tree);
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

void LumvarAudioProcessor::addMissingDefaults (const std::set<juce::String>& present, juce::ValueTree& target,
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
        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, id, nullptr);
        entry.setProperty (valueProperty, (double) ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        target.appendChild (entry, nullptr);
    }
}

bool LumvarAudioProcessor::migrateState (juce::ValueTree& state, int fromVersion)
{
    return lumvar::migrateState (state, fromVersion);
}

void LumvarAudioProcessor::applyState (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    recycleClearRequest.exchange (true);

    auto t = tree.createCopy();
    migrateState (t, (int) t.getProperty ("stateVersion", 5));

    auto modulationState = firstChildOfType (t, modulationStateType);
    if (modulationState.isValid())
        t.removeChild (modulationState, nullptr);

    // A value that is not a finite number counts as missing, so the parameter takes its default.
    for (int i = t.getNumChildren(); --i >= 0;)
    {
        const auto child = t.getChild (i);
        if (child.hasProperty (valueProperty) && ! isFiniteValue (child.getProperty (valueProperty)))
            t.removeChild (i, nullptr);
    }

    std::set<juce::String> present;
    for (const auto& child : t)
        present.insert (child.getProperty (idProperty).toString());
    addMissingDefaults (present, t, *this);
    addMissingDefaults (present, t, effectParameterHost);

    // Parameters a state may leave out keep their values; the tree replacement would reset an absent entry
    // to its default, so they get an entry holding their current value.
    for (const auto* id : { "bypass", "master.bass.solo" })
        if (present.count (id) == 0)
            if (auto* p = stateTree.getParameter (id))
            {
                juce::ValueTree entry (paramType);
                entry.setProperty (idProperty, juce::String (id), nullptr);
                entry.setProperty (valueProperty, (double) p->convertFrom0to1 (p->getValue()), nullptr);
                t.appendChild (entry, nullptr);
            }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto type = firstChildWithId (t, slotPrefix (slot) + "type");
        auto enabled = firstChildWithId (t, slotPrefix (slot) + "enabled");
        if (type.isValid() && enabled.isValid() && std::nearbyint ((float) (double) type.getProperty (valueProperty)) == 0.0f)
            enabled.setProperty (valueProperty, 0.0, nullptr);
    }

    ++slotControls.suspendCount;
    replaceTrees (t);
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
}

void LumvarAudioProcessor::replaceTrees (juce::ValueTree t)
{
    juce::ValueTree effects (effectTree.state.getType());
    for (int i = t.getNumChildren(); --i >= 0;)
    {
        auto child = t.getChild (i);
        if (effectTree.getParameter (child.getProperty (idProperty).toString()) != nullptr)
        {
            t.removeChild (i, nullptr);
            effects.addChild (child, 0, nullptr);
        }
    }
    if (loadingFlag)
    {
        effectTree.state = effects;
        stateTree.state = t;
    }
    else
    {
        effectTree.replaceState (effects);
        stateTree.replaceState (t);
    }
}

void LumvarAudioProcessor::loadPresetState (const juce::ValueTree& tree)
{
    if (! masterLocked.load())
    {
        applyState (tree);
        return;
    }
    std::vector<std::pair<juce::RangedAudioParameter*, float>> kept;
    for (const auto& id : masterParameterIds())
        if (auto* p = findParameter (id))
            kept.emplace_back (p, p->getValue());
    applyState (tree);
    for (auto& [p, value] : kept)
        p->setValueNotifyingHost (value);
}

void LumvarAudioProcessor::runWhileLoading (const std::function<void()>& fn)
{
    const bool previous = loadingFlag;
    loadingFlag = true;
    fn();
    loadingFlag = previous;

    for (auto* tree : { &effectTree, &stateTree })
        for (auto child : tree->state)
            if (auto* p = tree->getParameter (child.getProperty (idProperty).toString()))
                child.setProperty (valueProperty, (double) p->convertFrom0to1 (p->getValue()), nullptr);
}

//==============================================================================
bool LumvarAudioProcessor::addSnapshot()
{
    const auto live = captureState();
    auto& entries = snapshots.entries;
    if ((int) entries.size() >= SnapshotList::maxEntries
        || std::any_of (entries.begin(), entries.end(), [] (const auto& e) { return e.copyOf >= 0; }))
        return false;
    snapshots.storeCurrent (live);
    entries.push_back ({ live.createCopy(), snapshots.current });
    snapshots.current = (int) entries.size() - 1;
    snapshotFingerprint = stateFingerprint();
    return true;
}

bool LumvarAudioProcessor::switchSnapshot (int index)
{
    const auto live = captureState();
    if (index < 0 || index >= (int) snapshots.entries.size() || index == snapshots.current)
        return false;
    snapshots.storeCurrent (live);
    snapshots.current = index;
    recallSnapshot (snapshots.entries[(size_t) index].state.createCopy());
    return true;
}

bool LumvarAudioProcessor::deleteCurrentSnapshot()
{
    const auto live = captureState();
    auto& entries = snapshots.entries;
    if (entries.size() < 2)
        return false;
    snapshots.storeCurrent (live);
    const int removed = snapshots.current;
    entries.erase (entries.begin() + removed);
    for (auto& e : entries)
    {
        if (e.copyOf == removed)
            e.copyOf = -1;
        else if (e.copyOf > removed)
            --e.copyOf;
    }
    snapshots.current = removed < (int) entries.size() ? removed : removed - 1;
    recallSnapshot (entries[(size_t) snapshots.current].state.createCopy());
    return true;
}

void LumvarAudioProcessor::recallSnapshot (const juce::ValueTree& tree)
{
    auto* bypass = stateTree.getParameter ("bypass");
    const float kept = bypass != nullptr ? bypass->getValue() : 0.0f;
    if (tree.isValid())
        applyState (tree);
    if (bypass != nullptr && bypass->getValue() != kept)
        bypass->setValueNotifyingHost (kept);
    snapshotFingerprint = stateFingerprint();
}

void LumvarAudioProcessor::detectSnapshotEdit()
{
    if (snapshots.current < 0 || snapshots.current >= (int) snapshots.entries.size())
        return;
    auto& entry = snapshots.entries[(size_t) snapshots.current];
    const auto now = stateFingerprint();
    if (entry.copyOf >= 0 && now != snapshotFingerprint)
    {
        entry.copyOf = -1;
        snapshotFingerprint = now;
    }
}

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
