#include "processor/StateText.h"
#include "support/FullState.h"
#include "support/HostileXml.h"
#include "support/ProcessorRig.h"
#include "support/StateTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Everything a restore may change; a refused input must leave all of it as it was. */
struct Observed
{
    std::uint64_t fingerprint = 0;
    float bypass = 0.0f;
    juce::String modulation;
    size_t snapshots = 0;
    int current = 0;
    bool lowLatency = false;
    bool locked = false;
    juce::String shown;

    bool operator== (const Observed& o) const
    {
        return fingerprint == o.fingerprint && bypass == o.bypass && modulation == o.modulation && snapshots == o.snapshots
               && current == o.current && lowLatency == o.lowLatency && locked == o.locked && shown == o.shown;
    }
};

Observed observe (LumvarAudioProcessor& p)
{
    return { p.stateFingerprint(), findParameter (p, "bypass")->getValue(),
             p.modulation.writeState().createXml()->toString(), p.snapshots.entries.size(), p.snapshots.current,
             p.lowLatency.load(), p.masterLocked.load(), p.presets.currentPresetName() };
}

/** JUCE's own reading of a host blob by the acceptance rules: the oracle for whether an input must be taken. */
bool mustBeAccepted (const juce::MemoryBlock& blob)
{
    const auto* bytes = static_cast<const char*> (blob.getData());
    const auto size = (juce::int64) blob.getSize();
    if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356u)
        return false;
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > size - 8)
        return false;
    juce::XmlDocument document (juce::String::fromUTF8 (bytes + 8, length));
    const auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty() || ! xml->getTagName().equalsIgnoreCase ("LumvarState")
        || ! xml->hasAttribute ("stateVersion"))
        return false;
    const int version = xml->getIntAttribute ("stateVersion");
    return version >= 5 && version <= 15;
}


juce::MemoryBlock blobOf (const juce::ValueTree& root);

/** Some node of the tree, the root included. */
juce::ValueTree anyNode (juce::ValueTree tree, juce::Random& random)
{
    while (tree.getNumChildren() > 0 && random.nextInt (4) != 0)
        tree = tree.getChild (random.nextInt (tree.getNumChildren()));
    return tree;
}

/** Kinds 0 and 1 (raw non-ASCII text, a long list) are taken when JUCE takes them; 2 and 3 (a document type with
    entities, nesting past any of ours) are always refused. */
juce::MemoryBlock hostileBlob (juce::ValueTree root, int kind, juce::Random& random)
{
    const juce::String marker ("hostile-marker");
    auto node = anyNode (root, random);
    switch (kind)
    {
        case 0: node.setProperty (node.getNumProperties() > 0 && random.nextBool() ? node.getPropertyName (0) : juce::Identifier ("note"), marker, nullptr); break;
        case 1:
        {
            static const char* const lists[][2] = { { "SlotEnv", "nodes" }, { "Row", "steps" }, { "Row", "probability" }, { "Scene", "ratchets" } };
            const auto& list = lists[random.nextInt (4)];
            for (auto modulation = root.getChildWithName ("ModulationState"); modulation.isValid();)
            {
                auto holder = anyNode (modulation, random);
                if (holder.hasType (list[0]) || random.nextInt (20) == 0)
                    return (holder.setProperty (list[1], juce::String (hostileXml::longList ((size_t) (50000 + random.nextInt (300000)), list[1][0] == 'n' ? ';' : ',', "0.5:1:0")), nullptr), blobOf (root));
            }
            break;
        }
        default: node.appendChild (juce::ValueTree (marker), nullptr); break;
    }
    const auto block = blobOf (root);
    auto text = std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    const auto replace = [&text] (const std::string& from, const std::string& to)
    {
        if (const auto at = text.find (from); at != std::string::npos)
            text.replace (at, from.size(), to);
    };
    if (kind == 0)
        replace (marker.toStdString(), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xe6\x97\xa5\xe6\x9c\xac");
    else if (kind == 2)
    {
        replace ("<hostile-marker/>", "<hostile-marker v=\"&e;\"/>");
        replace ("?> ", "?><!DOCTYPE LumvarState [<!ENTITY e \"eeeeeeee\">]> ");
    }
    else
        replace ("<hostile-marker/>", hostileXml::nesting (100 + random.nextInt (3000), random.nextBool()));
    return hostBlob (text);
}

juce::MemoryBlock blobOf (const juce::ValueTree& root)
{
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt (0);
        stateText::Writer writer (out);
        writer.header();
        writer.element (root);
        writer.flush();
        out.writeByte (0);
    }
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) blob.getSize() - 9);
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
    return blob;
}

int countNonFinite (LumvarAudioProcessor& p)
{
    int bad = 0;
    for (int i = 0; i < p.modulation.numTargets(); ++i)
    {
        auto& t = p.modulation.targetAt (i);
        bad += ! std::isfinite (t.value.load()) || ! std::isfinite (t.rawValue());
    }
    for (auto* processor : { (juce::AudioProcessor*) &p, (juce::AudioProcessor*) &p.effectParameterHost })
        for (auto* param : processor->getParameters())
            bad += ! std::isfinite (param->getValue());
    return bad;
}

/** Every node of the tree as the path of child indices that leads to it, sorted into where it sits. */
struct Nodes
{
    std::vector<std::vector<int>> root, parameters, modulation, snapshotList, insideSnapshots;

    explicit Nodes (const juce::ValueTree& tree)
    {
        root.push_back ({});
        std::vector<int> path;
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            path = { i };
            const auto child = tree.getChild (i);
            if (child.hasType ("PARAM"))
                parameters.push_back (path);
            else
                collect (child, path, child.hasType ("Snapshots") ? snapshotList : modulation);
        }
    }

    void collect (const juce::ValueTree& node, std::vector<int>& path, std::vector<std::vector<int>>& into)
    {
        into.push_back (path);
        for (int i = 0; i < node.getNumChildren(); ++i)
        {
            path.push_back (i);
            const auto child = node.getChild (i);
            // Below a snapshot's state lies a whole state again: its own parameters, rows and curves.
            collect (child, path, node.hasType ("Snapshot") || &into == &insideSnapshots ? insideSnapshots : into);
            path.pop_back();
        }
    }
};

juce::ValueTree nodeAt (juce::ValueTree tree, const std::vector<int>& path)
{
    for (const int i : path)
        tree = tree.getChild (i);
    return tree;
}

class Mutator
{
public:
    explicit Mutator (juce::Random& r) : random (r) {}

    juce::String poison()
    {
        static const char* const values[] = { "nan", "inf", "-inf", "1e999", "-1e39", "", "99999999999", "-0", "abc",
                                              "0x7f", "1e-45", "-2147483649", "3.4e38", "  7  ", "1,5" };
        if (random.nextInt (60) == 0)
            return juce::String::repeatedString ("9", 100000); // a huge attribute
        return values[random.nextInt ((int) std::size (values))];
    }

    juce::Identifier anyName()
    {
        static const char* const names[] = { "PARAM", "ModulationState", "Routes", "Route", "Sequencer", "Row", "Scene",
                                             "SlotEnvelopes", "SlotEnv", "Snapshots", "Snapshot", "LumvarState",
                                             "lumvarstate", "LUMVARSTATE", "LumvarPreset", "Foo" };
        return names[random.nextInt ((int) std::size (names))];
    }

    /** The element under another name, in its place, with its attributes and children. */
    juce::ValueTree rename (juce::ValueTree n)
    {
        juce::ValueTree renamed (anyName());
        renamed.copyPropertiesFrom (n, nullptr);
        std::vector<juce::ValueTree> children (n.begin(), n.end());
        n.removeAllChildren (nullptr);
        for (auto& child : children)
            renamed.appendChild (child, nullptr);
        if (auto parent = n.getParent(); parent.isValid())
        {
            const int index = parent.indexOf (n);
            parent.removeChild (index, nullptr);
            parent.addChild (renamed, index, nullptr);
        }
        return renamed;
    }

    /** One change somewhere in the tree; root may be replaced when its own element is renamed. */
    void mutate (juce::ValueTree& root, const juce::ValueTree& node)
    {
        auto parent = node.getParent();
        auto n = node;
        switch (random.nextInt (9))
        {
            case 0: // an attribute's value
            case 1:
                if (n.getNumProperties() > 0)
                    n.setProperty (n.getPropertyName (random.nextInt (n.getNumProperties())), poison(), nullptr);
                break;
            case 2: // an attribute gone, or one added
                if (n.getNumProperties() > 0 && random.nextBool())
                    n.removeProperty (n.getPropertyName (random.nextInt (n.getNumProperties())), nullptr);
                else
                    n.setProperty (random.nextBool() ? "stateVersion" : "junk", random.nextInt ({ -2, 20 }), nullptr);
                break;
            case 3: // the element's name
            {
                const auto renamed = rename (n);
                if (! parent.isValid())
                    root = renamed;
                break;
            }
            case 4: // the order of children
                if (parent.isValid() && parent.getNumChildren() > 1)
                    parent.moveChild (parent.indexOf (n), random.nextInt (parent.getNumChildren()), nullptr);
                break;
            case 5: // the element gone
                if (parent.isValid())
                    parent.removeChild (n, nullptr);
                break;
            case 6: // the element twice
                if (parent.isValid())
                    parent.addChild (n.createCopy(), random.nextInt (parent.getNumChildren() + 1), nullptr);
                break;
            case 7: // a copy of the element one level down, nested where it does not belong
                if (parent.isValid() && parent.getNumChildren() > 0)
                    parent.getChild (random.nextInt (parent.getNumChildren())).appendChild (n.createCopy(), nullptr);
                break;
            default: // the children cut short
                for (int keep = random.nextInt (n.getNumChildren() + 1); n.getNumChildren() > keep;)
                    n.removeChild (n.getNumChildren() - 1, nullptr);
                break;
        }
    }

private:
    juce::Random& random;
};
} // namespace

// Damaged host blobs, from the header down to single route and curve attributes: after every input the live tree
// keeps its name, nothing is non-finite, and an input JUCE's own reader refuses changes nothing at all.
TEST (StateFuzz, DamagedBlobsNeverCrashRenameOrLeaveNonFiniteValues)
{
    LumvarAudioProcessor source;
    makeFullState (source, 2);
    juce::MemoryBlock seed;
    source.getStateInformation (seed);
    const auto master = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (seed.getData(), (int) seed.getSize()));
    ASSERT_EQ (master.getChildWithName ("Snapshots").getNumChildren(), 2);
    ASSERT_GT (master.getChildWithName ("ModulationState").getChildWithName ("Routes").getNumChildren(), 0);
    const Nodes nodes (master);
    const std::vector<std::vector<int>>* classes[] = { &nodes.root, &nodes.parameters, &nodes.modulation,
                                                       &nodes.snapshotList, &nodes.insideSnapshots };
    for (const auto* c : classes)
        ASSERT_FALSE (c->empty());

    ProcessorRig rig;
    auto& p = rig.processor();
    const auto noise = makeSignal (Signal::noise, 1024, rig.sampleRate());
    int reloaded = 0;
    juce::Random random (20261222);
    Mutator mutator (random);
    int accepted = 0, refused = 0;
    constexpr int inputs = 220;
    for (int n = 0; n < inputs; ++n)
    {
        juce::MemoryBlock blob;
        int renamed = -1, hostile = -1;
        if (n % 6 == 5)
        {
            // Byte damage: the header, the root's name, or the text cut short with or without its length fixed.
            blob = seed;
            const auto bytes = [&blob] { return static_cast<char*> (blob.getData()); };
            switch (random.nextInt (3))
            {
                case 0: bytes()[random.nextInt (8)] ^= (char) (1 + random.nextInt (255)); break;
                case 1: bytes()[8 + 40 + random.nextInt (12)] ^= (char) (1 + random.nextInt (255)); break;
                default:
                {
                    // Resizing moves the data: its address is taken again afterwards.
                    const int cut = 1 + random.nextInt ((int) blob.getSize() - 1);
                    blob.setSize ((size_t) cut);
                    if (random.nextBool() && cut > 9)
                    {
                        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) cut - 8);
                        std::memcpy (bytes() + 4, &length, 4);
                    }
                    break;
                }
            }
        }
        else
        {
            auto root = master.createCopy();
            for (int changes = 1 + random.nextInt (3); --changes >= 0;)
            {
                const auto& from = *classes[random.nextInt ((int) std::size (classes))];
                const auto node = nodeAt (root, from[(size_t) random.nextInt ((int) from.size())]);
                if (node.isValid())
                    mutator.mutate (root, node);
            }
            // Now and then a snapshot's state becomes another element, and that snapshot is recalled below.
            if (n % 4 == 1)
            {
                auto list = root.getChildWithName ("Snapshots");
                renamed = random.nextInt (juce::jmax (1, list.getNumChildren()));
                auto snapshot = list.getChild (renamed);
                if (snapshot.getNumChildren() > 0)
                    mutator.rename (snapshot.getChild (0));
            }
            // Now and then what our writer never makes: raw non-ASCII text, a long list, a document type with
            // entities, or nesting far past any of ours somewhere in the tree.
            hostile = n % 5 == 3 ? random.nextInt (4) : -1;
            blob = hostile >= 0 ? hostileBlob (root, hostile, random) : blobOf (root);
        }

        const bool expectTaken = hostile >= 2 ? false : mustBeAccepted (blob);
        const auto before = observe (p);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        ASSERT_EQ (p.stateTree.state.getType().toString(), "LumvarState") << n;
        if (expectTaken)
        {
            ++accepted;
            // A snapshot read from the blob is applied only when it is recalled.
            const int entries = (int) p.snapshots.entries.size();
            if ((n % 3 == 0 || renamed >= 0) && entries > 1)
            {
                const int target = renamed >= 0 && renamed < entries ? renamed : (p.snapshots.current + 1) % entries;
                if (target == p.snapshots.current)
                    p.switchSnapshot ((target + 1) % entries);
                p.switchSnapshot (target);
                ASSERT_EQ (p.stateTree.state.getType().toString(), "LumvarState") << n;
                ASSERT_FALSE (p.stateTree.state.getChildWithName ("Snapshots").isValid()) << n;
            }
            p.modulation.process (64, true);
            ASSERT_EQ (countNonFinite (rig.render (noise)), 0) << n;

            // Whatever was taken saves to a state that loads back to itself.
            juce::MemoryBlock first, second;
            p.getStateInformation (first);
            p.setStateInformation (first.getData(), (int) first.getSize());
            p.getStateInformation (second);
            ASSERT_TRUE (first == second) << "input " << n << " does not reload to itself";
            ++reloaded;
        }
        else
        {
            ++refused;
            ASSERT_TRUE (observe (p) == before) << "input " << n << " was refused but changed the state";
        }
        ASSERT_EQ (countNonFinite (p), 0) << n;
    }
    EXPECT_GT (accepted, inputs / 3);
    EXPECT_EQ (reloaded, accepted);
    EXPECT_GT (refused, inputs / 10);
}
