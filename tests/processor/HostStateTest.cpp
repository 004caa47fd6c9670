/*
 * Checks what the processor saves for the host and what it accepts back, together with the
 * operations that replace or rearrange whole states: snapshots, preset loads, slot moves and undo.
 * The small helpers turn XML into the host's binary blob and back, so a test can save a processor,
 * alter the XML and restore it into another instance. Parameters live in two trees, stateTree and
 * effectTree, and comparisons of complete states read both. Tree entries can lag behind parameter
 * changes until messages run, which is why several tests pump messages before they look at the
 * undo history.
 */
#include "support/FullState.h"
#include "support/HostileStates.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

std::unique_ptr<juce::XmlElement> savedXml (LumvarAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

void restore (LumvarAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** Every parameter of both trees by identifier, normalised. */
std::map<juce::String, float> allValues (LumvarAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* tree : { &p.stateTree, &p.effectTree })
        for (auto* param : tree->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// Compares exactly, without tolerance, and looks only from a to b: an id found only in b is not
// reported. Returning the ids rather than a bool lets a failed comparison name the parameters that
// moved.
std::vector<juce::String> differences (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
{
    std::vector<juce::String> ids;
    for (const auto& [id, value] : a)
        if (const auto found = b.find (id); found == b.end() || found->second != value)
            ids.push_back (id);
    return ids;
}
} // namespace

// Pins the saved format itself. The binary form is a four-byte magic word, a four-byte length, the
// XML text and a closing zero, so the length field is the blob size minus 9 (4 + 4 + 1).
TEST (HostState, FreshProcessorSavesItsFullState)
{
    LumvarAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = savedXml (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "LumvarState");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 15);
    EXPECT_EQ (xml->getStringAttribute ("masterLocked"), "0");
    EXPECT_EQ (xml->getStringAttribute ("latencyMode"), "normal");
    EXPECT_EQ (xml->getStringAttribute ("presetKey"), "");
    auto* list = xml->getChildByName ("Snapshots");
    ASSERT_NE (list, nullptr);
    // The fallback -9 is a value the processor is not expected to write, so a missing attribute
    // cannot pass for a real 0 here or a real -1 below.
    EXPECT_EQ (list->getIntAttribute ("current", -9), 0);
    ASSERT_EQ (list->getNumChildElements(), 1);
    EXPECT_EQ (list->getChildElement (0)->getIntAttribute ("copyOf", -9), -1);
    EXPECT_NE (list->getChildElement (0)->getChildByName ("LumvarState"), nullptr);
    EXPECT_NE (xml->getChildByName ("ModulationState"), nullptr);
    // 797 is the host parameter count pinned by the HostParameterOrder test, and the 2 are the
    // Snapshots and ModulationState elements. Adding a parameter to either tree changes this sum.
    EXPECT_EQ (xml->getNumChildElements(), 797 + 9387 + 2);
}

// The blob is written straight from the trees; it must be byte for byte what XmlElement and copyXmlToBinary give.
TEST (HostState, BlobIsWhatJuceWouldWrite)
{
    LumvarAudioProcessor p;
    test::makeFullState (p, 3);
    p.snapshots.entries.push_back ({}); // an entry without a state
    p.masterLocked = true;
    p.setLowLatency (true);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);

    auto root = p.captureState().createXml();
    auto* list = root->createNewChildElement ("Snapshots");
    list->setAttribute ("current", p.snapshots.current);
    for (int i = 0; i < (int) p.snapshots.entries.size(); ++i)
    {
        auto* snapshot = list->createNewChildElement ("Snapshot");
        snapshot->setAttribute ("copyOf", p.snapshots.entries[(size_t) i].copyOf);
        // The current snapshot is saved from the live state, not from its stored entry, which may
        // be out of date. An entry whose state is invalid still gets its Snapshot element, but
        // with no child.
        const auto state = i == p.snapshots.current ? p.captureState() : p.snapshots.entries[(size_t) i].state();
        if (state.isValid())
            snapshot->addChildElement (state.createXml().release());
    }
    // Attributes are written in the order they are set, so for a byte-for-byte match these must
    // follow the state's own attributes in exactly this sequence.
    root->setAttribute ("masterLocked", 1);
    root->setAttribute ("latencyMode", "low");
    root->setAttribute ("presetKey", "");
    root->setAttribute ("presetName", p.presets.currentPresetName());
    juce::MemoryBlock expected;
    juce::AudioProcessor::copyXmlToBinary (*root, expected);
    ASSERT_EQ (blob.getSize(), expected.getSize());
    EXPECT_TRUE (blob == expected);
}

TEST (HostState, RoundTripRestoresEverythingAndClearsUndo)
{
    LumvarAudioProcessor a;
    setParameter (a, "input_gain", -6.5f);
    setParameter (a, "slot.3.type", 8.0f);
    setParameter (a, "slot.3.delay.feedback", 37.0f);
    setParameter (a, "slot.8.valve.input", 3.0f);
    setParameter (a, "lfo4.rate", 7.0f);
    a.masterLocked = true;
    a.setLowLatency (true);
    pumpMessages (30);

    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    LumvarAudioProcessor b;
    b.undoManager.beginNewTransaction(); // an undo step the restore must clear
    b.stateTree.state.setProperty ("scratch", 1, &b.undoManager);
    EXPECT_TRUE (b.undoManager.canUndo());
    restore (b, blob);
    for (auto* tree : { &a.stateTree, &a.effectTree })
        for (auto* param : tree->processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            // Applying a state turns the enabled switch of an empty slot off, as a later test
            // checks, so b may rightly differ from a in these parameters.
            if (isEmptySlotSwitch (a, ranged->getParameterID()))
                continue;
            EXPECT_FLOAT_EQ (findParameter (b, ranged->getParameterID())->getValue(), ranged->getValue())
                << ranged->getParameterID();
        }
    EXPECT_TRUE (b.masterLocked.load());
    EXPECT_TRUE (b.lowLatency.load());
    EXPECT_FALSE (b.undoManager.canUndo());
}

// Slot controls that disagree with the effect parameters they stand for are brought in line after the trees are
// replaced; that must not leave steps in the history, from whichever thread the host restores.
TEST (HostState, RestoreStartsAnEmptyHistoryAndOneUndoReturnsToTheRestoredValues)
{
    // The saved state is made to contradict itself: all 24 generic controls of slot 2 are set to
    // 0.93 while the delay feedback they stand beside is saved as 0.37. The restore has to let the
    // effect parameter win, and the alignment of the controls must not be recorded as something to
    // undo.
    LumvarAudioProcessor source;
    setParameter (source, "slot.2.type", 8.0f);
    setParameter (source, "slot.2.delay.feedback", 0.37f);
    source.rebuild();
    auto xml = savedXml (source);
    int disagreeing = 0;
    // The iterator visits direct children only, so the copy of the state nested in the snapshot
    // list keeps its values, and the count of 24 covers the live state alone.
    for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
        if (entry->getStringAttribute ("id").startsWith ("slot.2.ctl."))
        {
            entry->setAttribute ("value", 0.93);
            ++disagreeing;
        }
    ASSERT_EQ (disagreeing, 24);
    const auto blob = blobOf (*xml);

    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "restored from the host's thread" : "restored on the message thread");
        LumvarAudioProcessor p;
        // Gives the processor a history of its own first. Without it, an empty history after the
        // restore would prove nothing.
        p.undoManager.beginNewTransaction ("before");
        setParameter (p, "input_gain", 2.0f);
        pumpMessages (700);
        ASSERT_TRUE (p.undoManager.canUndo());

        if (fromHostThread)
        {
            std::atomic<bool> done { false };
            std::thread host ([&]
            {
                restore (p, blob);
                done = true;
            });
            // This thread plays the message thread, so it keeps dispatching while the restore
            // runs. If it went straight to join, a restore that waits for the message thread would
            // never finish.
            EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 30000));
            // A std::thread that is still joinable when it is destroyed ends the program, so the
            // join comes before any further checks.
            host.join();
        }
        else
        {
            restore (p, blob);
        }
        pumpMessages (700); // the trees' timers flush what changed
        EXPECT_FALSE (p.undoManager.canUndo());
        const auto restored = allValues (p);
        EXPECT_FLOAT_EQ (parameterValue (p, "slot.2.delay.feedback"), 0.37f);

        // A single named transaction follows the restore. Undoing it must bring back every
        // restored value and leave nothing else to undo; a step left behind by aligning the
        // controls would show up in either check.
        p.undoManager.beginNewTransaction ("edit");
        setParameter (p, "slot.2.delay.feedback", 0.8f);
        pumpMessages (700);
        ASSERT_TRUE (p.undoManager.canUndo());
        EXPECT_EQ (p.undoManager.getUndoDescription(), "edit");
        EXPECT_TRUE (p.undoManager.undo());
        pumpMessages (700);
        EXPECT_EQ (differences (restored, allValues (p)), std::vector<juce::String>());
        EXPECT_FALSE (p.undoManager.canUndo());

        // However often undo is pressed, what the restore set stays.
        for (int i = 0; i < 300 && p.undoManager.undo(); ++i) {}
        pumpMessages (700);
        EXPECT_EQ (differences (restored, allValues (p)), std::vector<juce::String>());
    }
}

// Every rejected blob must leave the processor exactly as it was: parameters, both flags, the
// snapshot list and the tree's type. The cases cover wrong root tags, versions outside the
// accepted range, and data that is cut short or damaged.
TEST (HostState, ForeignOrBrokenBlobsChangeNothing)
{
    LumvarAudioProcessor good;
    juce::MemoryBlock valid;
    good.getStateInformation (valid);

    std::vector<std::pair<juce::MemoryBlock, std::string>> cases;
    for (const auto& [tag, version] : std::vector<std::pair<juce::String, int>> {
             { "LumvarPreset", 15 }, { "LumvarState", 4 }, { "LumvarState", 16 }, { "LumvarState", -1 }, { "Other", 10 } })
    {
        // Version -1 stands for a root with no stateVersion attribute at all. Each root also asks
        // for low latency and the master lock, so a reader that took the attributes before
        // rejecting the state would be caught by the flag checks.
        juce::XmlElement xml (tag);
        if (version >= 0)
            xml.setAttribute ("stateVersion", version);
        xml.setAttribute ("latencyMode", "low");
        xml.setAttribute ("masterLocked", 1);
        cases.emplace_back (blobOf (xml), (tag + " " + juce::String (version)).toStdString());
    }
    // Lengths 0 to 8 stop inside the header or right after it, so none of these blobs contains any
    // XML text.
    for (size_t n = 0; n <= 8; ++n)
        cases.emplace_back (juce::MemoryBlock (valid.getData(), n), "first " + std::to_string (n) + " bytes");
    cases.emplace_back (juce::MemoryBlock (valid.getData(), valid.getSize() / 2), "truncated");
    auto flipped = valid;
    static_cast<char*> (flipped.getData())[9] ^= 0x40;
    cases.emplace_back (flipped, "flipped opening bracket");

    for (const auto& [blob, what] : cases)
    {
        LumvarAudioProcessor p;
        setParameter (p, "input_gain", 5.0f);
        // Adds a second snapshot because the blobs cut from a valid state carry a list of one. A
        // count still at 2 shows that the list was neither replaced nor reset.
        p.snapshots.entries.push_back ({ p.captureState(), 0 });
        restore (p, blob);
        EXPECT_FLOAT_EQ (parameterValue (p, "input_gain"), 5.0f) << what;
        EXPECT_FALSE (p.lowLatency.load()) << what;
        EXPECT_FALSE (p.masterLocked.load()) << what;
        EXPECT_EQ (p.snapshots.entries.size(), 2u) << what;
        EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState") << what;
    }
}

// The root tag is matched without regard to case, and the live tree still keeps its proper type
// name. The latency mode is matched exactly: "LOW" is not "low" and leaves normal latency in
// place.
TEST (HostState, CaseOfTheRootAndLatencyMode)
{
    LumvarAudioProcessor source;
    auto xml = savedXml (source);
    xml->setTagName ("lumvarstate");
    xml->setAttribute ("latencyMode", "LOW");
    LumvarAudioProcessor p;
    setParameter (p, "input_gain", 5.0f);
    restore (p, blobOf (*xml));
    EXPECT_FLOAT_EQ (parameterValue (p, "input_gain"), 0.0f); // accepted
    EXPECT_FALSE (p.lowLatency.load());
    EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState");
}

// Checks that a saved list breaking the rules is brought within them: at most four entries, a
// copyOf that points inside the list or is -1, and a current index inside the list. Thus -3
// becomes 0, 9 becomes 3 (the last of four), and 2 stays.
TEST (HostState, SnapshotListIsClampedOnRead)
{
    LumvarAudioProcessor source;
    auto xml = savedXml (source);
    auto* list = xml->getChildByName ("Snapshots");
    // Copied by value because deleteAllChildElements below frees the original together with the
    // list's children.
    const juce::XmlElement storedCopy (*list->getChildElement (0)->getChildElement (0));
    const auto* stored = &storedCopy;
    list->deleteAllChildElements();
    for (int i = 0; i < 6; ++i)
    {
        auto* s = list->createNewChildElement ("Snapshot");
        s->setAttribute ("copyOf", i == 1 ? 7 : -1);
        if (i != 2)
            s->addChildElement (new juce::XmlElement (*stored));
    }
    list->createNewChildElement ("Other")->addChildElement (new juce::XmlElement (*stored));

    struct Case { int current; int expected; };
    for (const auto& c : { Case { -3, 0 }, Case { 9, 3 }, Case { 2, 2 } })
    {
        list->setAttribute ("current", c.current);
        LumvarAudioProcessor p;
        restore (p, blobOf (*xml));
        ASSERT_EQ (p.snapshots.entries.size(), 4u);
        EXPECT_EQ (p.snapshots.entries[1].copyOf, -1); // 7 points past the list
        EXPECT_EQ (p.snapshots.current, c.expected);
    }

    // The second argument deletes the element, so list must not be used after this. A state with
    // no list at all resets the processor to one snapshot, even though p held two before the
    // restore.
    xml->removeChildElement (list, true);
    LumvarAudioProcessor p;
    p.snapshots.entries.push_back ({});
    restore (p, blobOf (*xml));
    EXPECT_EQ (p.snapshots.entries.size(), 1u);
    EXPECT_EQ (p.snapshots.current, 0);
}

// A snapshot is recalled as a whole state, so only a state is taken as one; the live tree keeps its name and no
// snapshot list ever lands in it.
TEST (HostState, OnlyAStateIsTakenAsASnapshot)
{
    LumvarAudioProcessor source;
    const auto saved = savedXml (source);
    for (const auto& c : test::hostileStates())
    {
        SCOPED_TRACE (c.what);
        auto xml = std::make_unique<juce::XmlElement> (*saved);
        auto* snapshot = xml->getChildByName ("Snapshots")->createNewChildElement ("Snapshot");
        snapshot->setAttribute ("copyOf", -1);
        // parseXML needs a single root element, while a case may supply several children or none,
        // so they are wrapped in a holder and then copied one by one into the snapshot.
        const auto holder = juce::parseXML ("<Holder>" + c.children + "</Holder>");
        ASSERT_NE (holder, nullptr);
        for (auto* child : holder->getChildIterator())
            snapshot->addChildElement (new juce::XmlElement (*child));

        LumvarAudioProcessor p;
        // Gives the live state a value of its own, so that reaching markerGain after the switch
        // can only come from the recalled snapshot.
        setParameter (p, "output_gain", 3.0f);
        restore (p, blobOf (*xml));
        EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState");
        ASSERT_EQ (p.snapshots.entries.size(), c.accepted ? 2u : 1u);
        if (! c.accepted)
            continue;
        EXPECT_EQ (p.snapshots.entries[1].state().getType().toString(), "LumvarState");
        ASSERT_TRUE (p.switchSnapshot (1));
        EXPECT_FLOAT_EQ (parameterValue (p, "output_gain"), test::markerGain);
        EXPECT_TRUE (std::isfinite (parameterValue (p, "input_gain")));
        EXPECT_FALSE (p.stateTree.state.getChildWithName ("Snapshots").isValid());

        // Saving again shows whether a list hidden in the snapshot got through: the root must hold
        // exactly one Snapshots element, and the state saved for the now current snapshot must
        // hold none.
        const auto again = savedXml (p);
        int lists = 0;
        for (const auto* child : again->getChildIterator())
            lists += child->hasTagName ("Snapshots") ? 1 : 0;
        EXPECT_EQ (lists, 1);
        const auto* current = again->getChildByName ("Snapshots")->getChildElement (1)->getChildElement (0);
        ASSERT_NE (current, nullptr);
        EXPECT_EQ (current->getChildByName ("Snapshots"), nullptr);
    }

    // Recalling or applying anything but a state changes nothing.
    LumvarAudioProcessor p;
    setParameter (p, "output_gain", 3.0f);
    // This tree has an accepted version and a usable parameter entry. Only its type is wrong, so
    // the type alone must be enough to refuse it.
    juce::ValueTree foreign ("Foo");
    foreign.setProperty ("stateVersion", 15, nullptr);
    juce::ValueTree entry ("PARAM");
    entry.setProperty ("id", "output_gain", nullptr).setProperty ("value", -7.0, nullptr);
    foreign.appendChild (entry, nullptr);
    p.recallSnapshot (foreign);
    p.applyState (foreign);
    EXPECT_FLOAT_EQ (parameterValue (p, "output_gain"), 3.0f);
    EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState");
}

// Applies a small hand-written state to show what happens to parameters it does not mention: most
// return to their defaults, while bypass and master.bass.solo keep their live values. It also
// feeds in non-finite numbers and an empty slot that claims to be enabled.
TEST (HostState, ApplyingFillsDefaultsAndSwitchesEmptySlotsOff)
{
    LumvarAudioProcessor p;
    setParameter (p, "bypass", 1.0f);
    setParameter (p, "master.bass.solo", 1.0f);
    setParameter (p, "output_gain", 7.0f);

    juce::ValueTree state ("LumvarState");
    state.setProperty ("stateVersion", 15, nullptr);
    const auto param = [&state] (const juce::String& id, const juce::var& value)
    {
        juce::ValueTree entry ("PARAM");
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        state.appendChild (entry, nullptr);
    };
    // Type 0 is the empty slot, so the enabled value of 1 on the next entry contradicts it and
    // must end as 0.
    param ("slot.4.type", 0.0);
    param ("slot.4.enabled", 1.0);
    param ("input_gain", "nan");
    param ("slot.1.mix", "inf");
    param ("slot.2.mix", 25.0);
    p.applyState (state);

    EXPECT_FLOAT_EQ (parameterValue (p, "slot.4.enabled"), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "bypass"), 1.0f);           // kept
    EXPECT_FLOAT_EQ (parameterValue (p, "master.bass.solo"), 1.0f); // kept
    EXPECT_FLOAT_EQ (parameterValue (p, "output_gain"), 0.0f);      // missing: default
    EXPECT_FLOAT_EQ (parameterValue (p, "input_gain"), 0.0f);       // non-finite: default
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.1.mix"), 100.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.2.mix"), 25.0f);
    for (auto* prm : p.getParameters())
        EXPECT_TRUE (std::isfinite (prm->getValue()));
}

// With the lock on, a preset load leaves the master parameters alone and resets the rest:
// slot.2.mix goes from 30 back to the 100 captured at the start. master.bass.solo is not protected
// by the lock, despite its prefix.
TEST (HostState, MasterLockKeepsTheMasterParametersOnPresetLoads)
{
    LumvarAudioProcessor p;
    const auto preset = p.captureState();
    setParameter (p, "output_gain", 4.0f);
    setParameter (p, "master.mix", 40.0f);
    setParameter (p, "slot.2.mix", 30.0f);
    setParameter (p, "master.bass.solo", 1.0f);
    p.masterLocked = true;
    p.runWhileLoading ([&] { p.loadPresetState (preset); });
    EXPECT_FLOAT_EQ (parameterValue (p, "output_gain"), 4.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "master.mix"), 40.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.2.mix"), 100.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "master.bass.solo"), 0.0f); // not a master parameter

    EXPECT_EQ (LumvarAudioProcessor::masterParameterIds().size(), 15);
}

// A move is an exchange, so doing it twice must give back the starting point. Parameter values,
// modulation routes and the binding of the generic controls all have to follow the slot.
TEST (SlotMoves, MoveExchangesEverythingOfTwoSlotsAndTwiceRestores)
{
    LumvarAudioProcessor p;
    setParameter (p, "slot.0.type", 8.0f);
    setParameter (p, "slot.0.mix", 55.0f);
    findParameter (p, "slot.0.delay.feedback")->setValueNotifyingHost (0.42f);
    // Read back in real units after the normalised write of 0.42, because the parameter's range
    // decides what that amounts to.
    const float feedback = parameterValue (p, "slot.0.delay.feedback");
    // Slot 8 is switched off beforehand, so the 0 expected for slot.0.enabled after the move is
    // the value slot 8 held.
    setParameter (p, "slot.8.enabled", 0.0f);
    ModMatrix::Route route;
    route.dest = "slot.0.delay.feedback";
    route.targetIndex = p.modulation.targetIndex (route.dest);
    route.amount = 0.3f;
    p.modulation.getMatrix().addRoute (route);
    std::vector<float> before;
    for (auto* prm : p.effectParameterHost.getParameters())
        before.push_back (prm->getValue());

    p.moveSlot (0, 8);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.8.type"), 8.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.8.mix"), 55.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.8.delay.feedback"), feedback);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.0.type"), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.0.enabled"), 0.0f);
    // The route names its target by id, so the move must rewrite that id; otherwise the modulation
    // would stay behind on slot 0.
    EXPECT_EQ (p.modulation.getMatrix().getRoute (0).dest, "slot.8.delay.feedback");
    EXPECT_EQ (p.slotControls.boundTypeOf (8), 8);
    EXPECT_EQ (p.slotControls.boundTypeOf (0), 0);

    p.moveSlot (0, 8);
    for (int i = 0; i < (int) before.size(); ++i)
        ASSERT_NEAR (p.effectParameterHost.getParameters()[i]->getValue(), before[(size_t) i], 1e-6f) << i;
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.0.type"), 8.0f);
    const auto same = p.stateFingerprint();
    // Moving a slot onto itself must leave the state untouched.
    p.moveSlot (3, 3);
    EXPECT_EQ (p.stateFingerprint(), same);
}

// Bypass is left out of the fingerprint, so toggling it does not count as a change of state. An
// effect parameter counts even though this test never selects that effect in slot 5.
TEST (SlotMoves, FingerprintIgnoresOnlyBypass)
{
    LumvarAudioProcessor p;
    const auto start = p.stateFingerprint();
    setParameter (p, "bypass", 1.0f);
    EXPECT_EQ (p.stateFingerprint(), start);
    setParameter (p, "slot.5.noise.tone", 0.3f);
    EXPECT_NE (p.stateFingerprint(), start);
}

TEST (SlotMoves, LowLatencyRebuildsOnceAndEchoStyleEdits)
{
    struct Counter : juce::ChangeListener
    {
        int changes = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    } counter;
    LumvarAudioProcessor p;
    p.addChangeListener (&counter);
    p.setLowLatency (true);
    p.setLowLatency (true);
    // Change messages are delivered from the message loop, so the count is read only after
    // pumping. The repeated request for low latency must not add a second change.
    pumpMessages (30);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_TRUE (p.graph.isLowLatency());
    p.removeChangeListener (&counter);

    EXPECT_FALSE (p.echoChamberStyleEdited (2));
    auto* control = findParameter (p, "slot.2.echochamber.lowGain");
    ASSERT_NE (control, nullptr);
    const float v = parameterValue (p, "slot.2.echochamber.lowGain");
    const auto& range = control->getNormalisableRange();
    // A continuous range has an interval of 0, hence the floor of 0.001. Ten steps are then at
    // least 0.01, above the 0.006 that counts as an edit, and the move goes downwards when going
    // up would pass the end of the range.
    const float step = juce::jmax (range.interval, 0.001f);
    setParameter (p, "slot.2.echochamber.lowGain", v + step * 10.0f > range.end ? v - step * 10.0f : v + step * 10.0f);
    // The expected answer is worked out from the value read back, since the range may have snapped
    // or limited what was set.
    EXPECT_EQ (p.echoChamberStyleEdited (2), std::abs (parameterValue (p, "slot.2.echochamber.lowGain") - v) > 0.006f);
    p.rememberEchoChamberStyle (2);
    EXPECT_FALSE (p.echoChamberStyleEdited (2));
}

// Walks the list through its rules with a different mix in each snapshot: 20, 60, 70 and 80 for
// entries 0 to 3. Every later recall can then be recognised by its mix value.
TEST (Snapshots, AddSwitchDeleteFollowTheRules)
{
    LumvarAudioProcessor p;
    setParameter (p, "slot.0.mix", 20.0f);
    ASSERT_TRUE (p.addSnapshot());
    EXPECT_EQ (p.snapshots.entries.size(), 2u);
    EXPECT_EQ (p.snapshots.current, 1);
    EXPECT_EQ (p.snapshots.entries[1].copyOf, 0);
    EXPECT_FALSE (p.addSnapshot()); // an unedited copy exists

    setParameter (p, "slot.0.mix", 60.0f);
    // An edit is noticed only when detectSnapshotEdit runs. It clears copyOf to -1, and that is
    // what allows the next snapshot to be added.
    p.detectSnapshotEdit();
    EXPECT_EQ (p.snapshots.entries[1].copyOf, -1);
    EXPECT_TRUE (p.addSnapshot());
    setParameter (p, "slot.0.mix", 70.0f);
    p.detectSnapshotEdit();
    EXPECT_TRUE (p.addSnapshot());
    EXPECT_EQ (p.snapshots.entries.size(), 4u);
    setParameter (p, "slot.0.mix", 80.0f);
    // With the edit detected there is no unedited copy left, so the refusal that follows can only
    // come from the limit of four.
    p.detectSnapshotEdit();
    EXPECT_FALSE (p.addSnapshot()); // four at most

    // Switching stores the live state and recalls the other; bypass stays; undo is cleared.
    setParameter (p, "bypass", 1.0f);
    ASSERT_TRUE (p.switchSnapshot (0));
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.0.mix"), 20.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "bypass"), 1.0f);
    EXPECT_FALSE (p.undoManager.canUndo());
    // Going back to entry 3 finds 80 because leaving it stored the live state. Asking for the
    // snapshot that is already current returns false.
    ASSERT_TRUE (p.switchSnapshot (3));
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.0.mix"), 80.0f);
    EXPECT_FALSE (p.switchSnapshot (3));

    // Deleting the last of four makes the third current.
    ASSERT_TRUE (p.deleteCurrentSnapshot());
    EXPECT_EQ (p.snapshots.entries.size(), 3u);
    EXPECT_EQ (p.snapshots.current, 2);
    EXPECT_FLOAT_EQ (parameterValue (p, "slot.0.mix"), 70.0f);
    while (p.snapshots.entries.size() > 1)
        ASSERT_TRUE (p.deleteCurrentSnapshot());
    // The last remaining snapshot cannot be deleted, so the list never becomes empty.
    EXPECT_FALSE (p.deleteCurrentSnapshot());
}

TEST (ModulationRoutesThroughEnvelopes, PitchRouteQuantisesToTheScale)
{
    LumvarAudioProcessor p;
    setParameter (p, "slot.0.filterclean.cutoff", 1000.0f);
    setParameter (p, "slot.0.env.a.polarity", 2.0f); // Pitch
    setParameter (p, "slot.0.env.a.scale", 1.0f);    // Major
    auto& env = p.modulation.envelope (0);
    // Both nodes have the same level of 1, so the envelope is flat and its output does not depend
    // on how far it has run.
    env.setNodes (std::vector<SlotEnvelope::CurveNode> { { 0.0f, 1.0f, 0.0f, 0 }, { 1.0f, 1.0f, 0.0f, 0 } });
    ASSERT_GE (p.modulation.addSlotEnvelopeRoute ("slot.0.filterclean.cutoff", 0, 1.0f), 0);
    p.modulation.prepare (48000.0, 512);
    for (int i = 0; i < 4; ++i)
        p.modulation.process (256, true);
    EXPECT_NEAR (env.getOutput(), 1.0f, 1e-6f);
    // An octave above 1000 Hz is 2000 Hz, about 26.2 semitones above 440 Hz. Quantising gives 26
    // whole semitones, about 1975.5 Hz, so an unquantised result would miss the tolerance by a
    // wide margin.
    EXPECT_NEAR (p.modulation.valuePointer ("slot.0.filterclean.cutoff")->load(), 440.0f * std::exp2 (26.0f / 12.0f), 0.05f);
}

// A state laid out like the live trees is written over them: a change not yet written into the trees, an entry
// only one state holds, and a load's undo and redo must all end exactly where a full replacement would.
TEST (HostState, StatesAppliedInTurnOverTheLiveTreesEndExactly)
{
    LumvarAudioProcessor source;
    makeFullState (source);
    juce::MemoryBlock full;
    source.getStateInformation (full);
    LumvarAudioProcessor fresh; // its trees are laid out otherwise, so they are replaced
    restore (fresh, full);
    const auto fullValues = allValues (fresh);

    LumvarAudioProcessor p;
    setParameter (p, "slot.5.type", 3.0f);
    // The first restore meets a processor with other values and the second meets the very state it
    // is about to write. Both must end where a full replacement does.
    restore (p, full);
    restore (p, full);
    EXPECT_TRUE (differences (fullValues, allValues (p)).empty());
    EXPECT_TRUE (p.captureState().isEquivalentTo (fresh.captureState()));

    // Moved but not yet written into its tree entry, which still holds the state's value.
    auto* feedback = findParameter (p, "slot.3.delay.feedback");
    const float saved = feedback->getValue();
    // No messages are pumped here, so the tree entry still holds the saved value. Writing that
    // same value into a ValueTree sends no change notice, so a restore that relied on notices
    // alone would leave the parameter at 0.1 or 0.9.
    feedback->setValueNotifyingHost (saved > 0.5f ? 0.1f : 0.9f);
    restore (p, full);
    EXPECT_EQ (feedback->getValue(), saved);

    // An entry that names no parameter comes and goes with the state that holds it.
    auto extra = p.captureState();
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "not.a.parameter", nullptr).setProperty ("value", 3.0, nullptr);
    extra.appendChild (unknown, nullptr);
    p.applyState (extra);
    EXPECT_TRUE (p.stateTree.state.getChildWithProperty ("id", "not.a.parameter").isValid());
    restore (p, full);
    EXPECT_FALSE (p.stateTree.state.getChildWithProperty ("id", "not.a.parameter").isValid());

    // A preset load over the restored state, its undo, and its redo.
    LumvarAudioProcessor other;
    setParameter (other, "slot.3.type", 8.0f);
    setParameter (other, "slot.3.delay.feedback", 12.0f);
    setParameter (other, "input_gain", -3.0f);
    const auto preset = other.captureState();
    const auto before = allValues (p);
    // Loading through the preset manager records one undoable step. The values are compared right
    // after undo and redo without pumping messages, so both must reach the parameters before they
    // return.
    ASSERT_TRUE (p.presets.loadState (preset, "Other", -1, "Other"));
    const auto after = allValues (p);
    EXPECT_FLOAT_EQ (findParameter (p, "slot.3.delay.feedback")->getValue(),
                     findParameter (other, "slot.3.delay.feedback")->getValue());
    EXPECT_EQ (p.undoManager.getUndoDescription(), "load Other");
    p.undoManager.undo();
    EXPECT_TRUE (differences (before, allValues (p)).empty());
    p.undoManager.redo();
    EXPECT_TRUE (differences (after, allValues (p)).empty());
}
