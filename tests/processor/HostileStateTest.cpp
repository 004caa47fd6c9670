/*
 * Feeds altered saved states to the processor through the calls a host uses and checks what it
 * keeps. A fully populated processor is saved once, and its XML text becomes the base that cases
 * are made from, either by cutting into the text or by editing the tree and writing it out again.
 * One processor lives through all cases of a test, so a case starts from whatever the one before
 * left behind.
 */
#include "core/XmlReader.h"
#include "processor/StateText.h"
#include "support/FullState.h"
#include "support/HostileXml.h"
#include "support/ProcessorRig.h"
#include "support/StateTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
std::string textOf (const juce::MemoryBlock& blob)
{
    // Drops 8 bytes in front of the XML and one behind it, so a blob of 109 bytes gives 100
    // characters. The size is unsigned, so the blob must hold at least 9 bytes.
    return { static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9 };
}


juce::MemoryBlock save (LumvarAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

/** The text with more put inside the root's start tag, or right after it. */
std::string intoRoot (std::string text, const std::string& attributes, const std::string& children = {})
{
    // The search starts at the root's name, which skips the '>' of the XML declaration. Children
    // go in first, behind the '>', so tag still points at it when the attributes are put in front.
    const auto tag = text.find ('>', text.find ("<LumvarState"));
    return text.insert (tag + 1, children).insert (tag, attributes);
}

/** The text with the first value of the attribute name="..." after marker replaced. */
std::string replaceValue (std::string text, const std::string& marker, const std::string& name, const std::string& value)
{
    // The 2 covers the equals sign and the opening quote, so start is the first character of the
    // value. Marker and name must both occur in the text. The value goes in unescaped, so one with
    // a quote in it can close the attribute and add elements of its own.
    const auto start = text.find (name + "=\"", text.find (marker)) + name.size() + 2;
    return text.replace (start, text.find ('"', start) - start, value);
}

/** The text with its tree changed: read, changed, written again as our own writer writes it. */
std::string edited (const std::string& text, const std::function<void (juce::ValueTree&)>& change)
{
    auto root = xml::read (juce::String::fromUTF8 (text.data(), (int) text.size())).tree;
    change (root);
    return written (root).toStdString();
}

// What a refused load must leave alone and a reload must bring back. Comparison is member by
// member, so a field added here takes part once observe fills it.
struct Observed
{
    std::uint64_t fingerprint;
    juce::String modulation;
    size_t snapshots;
    bool lowLatency, locked;
    juce::String shown;

    bool operator== (const Observed&) const = default;
};

Observed observe (LumvarAudioProcessor& p)
{
    return { p.stateFingerprint(), p.modulation.writeState().createXml()->toString(), p.snapshots.entries.size(),
             p.lowLatency.load(), p.masterLocked.load(), p.presets.currentPresetName() };
}

double timedLoad (LumvarAudioProcessor& p, const juce::MemoryBlock& blob)
{
    const auto start = std::chrono::steady_clock::now();
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** Load, save, load, save: the second save must equal the first. */
void expectReloadsToItself (LumvarAudioProcessor& p, const juce::MemoryBlock& first)
{
    // The blob must come from p in its present state, as this observation is what loading it has
    // to bring back. Audio may run in between only as long as it changes nothing observed.
    const auto before = observe (p);
    p.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_TRUE (observe (p) == before);
    const auto second = save (p);
    EXPECT_EQ (second.getSize(), first.getSize());
    EXPECT_TRUE (second == first) << "a saved state does not load back to itself";
}

int nonFiniteAfterAudio (ProcessorRig& rig)
{
    return countNonFinite (rig.render (makeSignal (Signal::noise, 4096, rig.sampleRate())));
}
} // namespace

// Hostile host states, each made by a small generator: refused with nothing changed, or loaded within bounds, with
// sound audio after, no growth from one save to the next, and a saved state that loads back to itself.
TEST (HostileStates, AreRefusedOrLoadedWithinBoundsAndReloadToThemselves)
{
    ProcessorRig rig;
    auto& p = rig.processor();
    makeFullState (p, 4);
    const auto base = textOf (save (p));
    const size_t limit = xml::Limits().maxBytes;
    const int maxElements = xml::Limits().maxElements;
    // Every '<' opens an element, an end tag or the declaration.
    int baseElements = 0;
    for (size_t i = 0; i + 1 < base.size(); ++i)
        baseElements += base[i] == '<' && base[i + 1] != '/' && base[i + 1] != '?' ? 1 : 0;

    struct Case { const char* what; std::string text; bool accepted; };
    // Sizes are worked out from the base so that cases land at a limit. The pad attribute adds 6
    // characters up to its opening quote, limit - base.size() - 6 of filler and a closing quote,
    // which makes limit + 1 bytes in all. The snapshot case closes the copyOf value early, slips
    // in a whole snapshot and opens a second one, whose value ends at the quote left over from the
    // original.
    const Case cases[] = {
        { "entities declared in a document type", hostileXml::entityBomb ("LumvarState", " stateVersion=\"15\"").toStdString(), false },
        { "a document type before our own state", "<!DOCTYPE LumvarState>" + base.substr (base.find ("<LumvarState")), false },
        { "40000 levels as our writer writes", intoRoot (base, {}, hostileXml::nesting (40000)), false },
        { "30000 levels spaced, non-ASCII", intoRoot (base, {}, hostileXml::nesting (30000, true)), false },
        { "60000 levels", intoRoot (base, {}, hostileXml::nesting (60000)), false },
        { "a nest of 50 unknown levels", intoRoot (base, {}, hostileXml::nesting (50, true)), true },
        { "a curve of 400000 separators", replaceValue (base, "<SlotEnv i=\"0\"", "nodes", hostileXml::longList (400000, ';', "0.5:1:0.25:1")), true },
        { "a curve of 200000 nodes", replaceValue (base, "<SlotEnv i=\"3\"", "nodes", hostileXml::longList (200000, ';', "0.5:1:0")), true },
        { "steps of a million commas", replaceValue (base, "<Row ", "steps", hostileXml::longList (1000000, ',', "0.5")), true },
        { "a million entities", intoRoot (base, " note=\"" + hostileXml::manyEntities (1000000) + "\""), true },
        { "unknown content up to the size limit", intoRoot (base, " later=\"caf\xc3\xa9\"", hostileXml::junk (limit - base.size() - 4096, 600)), true },
        { "unknown elements just below their limit", intoRoot (base, {}, hostileXml::unknownParameters (maxElements - baseElements - 100)), true },
        { "unknown elements just past their limit", intoRoot (base, {}, hostileXml::unknownParameters (maxElements - baseElements + 100)), false },
        { "a snapshot holding 6 MB of unknown content", replaceValue (base, "<Snapshot ", "copyOf", "-1\"><LumvarState stateVersion=\"15\">"
              + hostileXml::junk (6 << 20, 600) + "</LumvarState></Snapshot><Snapshot copyOf=\"-1"), true },
        { "one byte past the size limit", intoRoot (base, " pad=\"" + std::string (limit - base.size() - 6, 'x') + "\""), false },
        { "non-ASCII names and values", intoRoot (base, " presetName=\"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9d\x84\x9e\"",
                                                  "<Sp\xc3\xa4ter v=\"\xc3\xa9\xe2\x82\xac\"/>"), true },
    };

    double worst = 0.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = hostBlob (c.text);
        // A load sets it back: a marker that an accepted input was applied.
        setParameter (p, "output_gain", 5.5f);
        // Taken after the gain is set, as the marker could otherwise show up as a change made by
        // the load.
        const auto before = observe (p);
        const auto ms = timedLoad (p, blob);
        worst = std::max (worst, ms);
        std::printf ("  host state, %-40s %6.2f MB: %7.1f ms, %s\n", c.what, c.text.size() / 1048576.0, ms,
                     c.accepted ? "loaded" : "refused");
        EXPECT_LT (ms, 30000.0);
        EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState");
        if (! c.accepted)
        {
            EXPECT_TRUE (observe (p) == before) << "refused, but the state changed";
            continue;
        }
        // Works as long as the gain saved in the base is not 5.5 itself.
        EXPECT_NE (parameterValue (p, "output_gain"), 5.5f) << "not loaded";
        EXPECT_EQ (nonFiniteAfterAudio (rig), 0);

        // What is kept of unknown content is small: the saved state is never much larger than our own.
        const auto first = save (p);
        // The allowance is 3 * 65536 = 196608 bytes, while the snapshot case alone asks for 6 MB
        // of unknown content, so keeping that whole would fail here.
        EXPECT_LT (first.getSize(), base.size() + 3 * (64 << 10));
        expectReloadsToItself (p, first);
    }
    std::printf ("  host state, worst load: %.1f ms\n", worst);
}

// States that once changed on every save and load: a second modulation state, a slot type below the range with
// the slot switched on, a latency mode that is neither of ours.
TEST (HostileStates, ReloadFaultsLoadToThemselves)
{
    ProcessorRig rig;
    auto& p = rig.processor();
    makeFullState (p, 3);
    const auto base = textOf (save (p));

    // The change edits the tree of the base before it is written and loaded; the check gets the
    // processor after that load and the tree read from its first save.
    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> change;
        std::function<void (LumvarAudioProcessor&, const juce::ValueTree& saved)> check;
    };
    const Case cases[] = {
        { "a second modulation state",
          [] (juce::ValueTree& root)
          {
              // A node has one parent only, so the second state has to be a copy. Its routes are
              // emptied to tell the two apart: applying it instead of the first would leave no
              // routes.
              auto other = root.getChildWithName ("ModulationState").createCopy();
              other.getChildWithName ("Routes").removeAllChildren (nullptr);
              root.addChild (other, root.indexOf (root.getChildWithName ("ModulationState")) + 1, nullptr);
          },
          [] (LumvarAudioProcessor& q, const juce::ValueTree& saved)
          {
              EXPECT_GT (q.modulation.getMatrix().numRoutes(), 0);
              int states = 0;
              for (const auto& child : saved)
                  states += child.hasType ("ModulationState") ? 1 : 0;
              EXPECT_EQ (states, 1);
          } },
        { "slot type -1, switched on",
          [] (juce::ValueTree& root)
          {
              // The loop variable is a handle to the shared node, so setting a property on it
              // changes root.
              for (auto child : root)
              {
                  if (child["id"].toString() == "slot.0.type")
                      child.setProperty ("value", -1.0, nullptr);
                  if (child["id"].toString() == "slot.0.enabled")
                      child.setProperty ("value", 1.0, nullptr);
              }
          },
          [] (LumvarAudioProcessor& q, const juce::ValueTree&)
          {
              // The type outside the range comes back as 0, and the switch stored as 1 comes back
              // off with it.
              EXPECT_EQ (parameterValue (q, "slot.0.type"), 0.0f);
              EXPECT_EQ (parameterValue (q, "slot.0.enabled"), 0.0f);
          } },
        { "a latency mode of neither kind",
          [] (juce::ValueTree& root) { root.setProperty ("latencyMode", "LOW", nullptr); },
          [] (LumvarAudioProcessor& q, const juce::ValueTree& saved)
          {
              EXPECT_FALSE (q.lowLatency.load());
              const auto& list = saved.getChildWithName ("Snapshots");
              const auto current = list.getChild (list["current"]).getChild (0);
              EXPECT_EQ (saved["latencyMode"].toString(), "normal");
              // An invalid tree has no properties, so without this the next check would also pass
              // when there is no current snapshot.
              EXPECT_TRUE (current.isValid());
              EXPECT_FALSE (current.hasProperty ("latencyMode"));
          } },
        { "a parameter twice",
          [] (juce::ValueTree& root)
          {
              // Each pass puts 7 at index 0 and -7 at index 1, pushing earlier entries back, so
              // for both identifiers 7 comes first, ahead of anything the base holds for them. The
              // first entry is a copy because the same node is then changed to -7.
              for (const auto& id : { "output_gain", "later.parameter" })
              {
                  juce::ValueTree twice ("PARAM");
                  twice.setProperty ("id", id, nullptr).setProperty ("value", 7.0, nullptr);
                  root.addChild (twice.createCopy(), 0, nullptr);
                  root.addChild (twice.setProperty ("value", -7.0, nullptr), 1, nullptr);
              }
          },
          [] (LumvarAudioProcessor& q, const juce::ValueTree& saved)
          {
              EXPECT_EQ (parameterValue (q, "output_gain"), 7.0f);
              int entries = 0;
              for (const auto& child : saved)
                  entries += child["id"].toString() == "later.parameter" || child["id"].toString() == "output_gain";
              EXPECT_EQ (entries, 2);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = hostBlob (edited (base, c.change));
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // Saved before any audio runs, so the reload check below also fails if rendering changes
        // what is observed.
        const auto first = save (p);
        c.check (p, xml::read (juce::String (textOf (first))).tree);
        EXPECT_EQ (nonFiniteAfterAudio (rig), 0);
        expectReloadsToItself (p, first);
    }
}
