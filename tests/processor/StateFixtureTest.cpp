#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumvar;
using namespace lumvar::test;

// tests/data/state-v15.bin is a host blob saved by the version-15 code; it never changes. Its companion
// state-v15.expected.xml is the state that blob must restore to, as that code captured it; a deliberate,
// compatible change to what a save writes is made there, never in the blob.

namespace
{
const juce::File dataDir { LUMVARA_TEST_DATA_DIR };

/** A state touching every part a blob carries: both trees in several slots, non-default types, routes,
    rows that differ between two scenes, a drawn envelope curve, two snapshots, master lock, low latency. */
void buildFixtureState (LumvarAudioProcessor& p)
{
    // Every 41st parameter of each tree at a spread of positions, so the whole id range is exercised.
    int n = 0;
    for (auto* tree : { &p.stateTree, &p.effectTree })
        for (auto* param : tree->processor.getParameters())
            if (++n % 41 == 0)
                param->setValueNotifyingHost ((float) ((n * 37) % 100) / 100.0f);

    setParameter (p, "slot.0.type", (float) pid::eq);
    setParameter (p, "slot.3.type", (float) pid::delay);
    setParameter (p, "slot.5.type", (float) pid::echochamber);
    setParameter (p, "slot.8.type", (float) pid::valve);
    setParameter (p, "slot.1.type", 0.0f);
    setParameter (p, "slot.1.enabled", 1.0f);   // an empty slot left on: a restore switches it off
    setParameter (p, "input_gain", -6.5f);
    setParameter (p, "output_gain", 2.25f);
    setParameter (p, "slot.3.mix", 40.0f);
    setParameter (p, "lfo4.rate", 7.0f);
    setParameter (p, "slot.0.eq.band1.gain", -4.5f);
    setParameter (p, "slot.3.delay.feedback", 0.62f);
    setParameter (p, "slot.5.echochamber.input", 3.5f);
    setParameter (p, "slot.8.valve.bass", 0.8f);
    setParameter (p, "slot.8.valve.mic", 1.0f);
    setParameter (p, "seq.scene", 4.0f);
    pumpMessages (60);   // the rebuild puts the gate rows of the occupied slots first

    auto& m = p.modulation;
    m.getMatrix().addRoute ({ ModMatrix::lfoSource, 2, "slot.0.eq.band1.gain", m.targetIndex ("slot.0.eq.band1.gain"), 0.4f });
    m.addSlotEnvelopeRoute ("slot.8.valve.bass", 1, -0.3f);

    auto& seq = m.getSequencer();
    const int row = m.addSequencerRow ("slot.3.delay.feedback");
    seq.setLength (row, 12);
    seq.setDivision (row, 2);
    seq.setSwing (row, 0.25f);
    seq.setSelectedScene (0);
    seq.setStepValue (row, 0, 0.5f);
    seq.setStepValue (row, 3, -0.25f);
    seq.setTie (row, 3, true);
    seq.setSelectedScene (4);
    seq.setStepValue (row, 1, 0.75f);
    seq.setProbability (row, 1, 0.5f);
    seq.setRatchet (row, 2, 3);
    seq.setRowMuted (row, true);

    m.envelope (8 * 2 + 1).setNodes ({ { 0.0f, 0.2f, 0.0f, 0 }, { 0.3f, 0.9f, 0.5f, 1 },
                                       { 0.7f, 0.4f, -0.25f, 2 }, { 1.0f, 0.2f, 0.0f, 0 } });

    // Snapshot 0 keeps the state so far; the live one, snapshot 1, is edited away from it.
    ASSERT_TRUE (p.addSnapshot());
    setParameter (p, "input_gain", -3.0f);
    setParameter (p, "slot.3.delay.feedback", 0.3f);
    m.getMatrix().setAmount (0, -0.6f);
    p.detectSnapshotEdit();

    p.masterLocked = true;
    p.setLowLatency (true);
    p.presets.setShown ({}, "Fixture Sound");
    pumpMessages (60);
}

std::unique_ptr<juce::XmlElement> savedXml (LumvarAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

std::map<juce::String, juce::String> paramsOf (const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> values;
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    return values;
}

const auto noHeader = juce::XmlElement::TextFormat().withoutHeader();

/** The deepest expected element whose counterpart in the actual tree differs, or none. */
const juce::XmlElement* firstDifference (const juce::XmlElement& want, const juce::XmlElement& got)
{
    if (want.isEquivalentTo (&got, false))
        return nullptr;
    if (want.getNumChildElements() != got.getNumChildElements() || want.getNumAttributes() != got.getNumAttributes()
        || want.getTagName() != got.getTagName())
        return &want;
    for (int i = 0; i < want.getNumAttributes(); ++i)
        if (got.getStringAttribute (want.getAttributeName (i)) != want.getAttributeValue (i))
            return &want;
    for (int i = 0; i < want.getNumChildElements(); ++i)
        if (const auto* d = firstDifference (*want.getChildElement (i), *got.getChildElement (i)))
            return d;
    return &want;
}

/** The actual element at the same place as the given expected one. */
juce::String describeCounterpart (const juce::XmlElement& want, const juce::XmlElement& got,
                                  const juce::XmlElement* target)
{
    if (&want == target)
        return got.toString (noHeader);
    for (int i = 0; i < juce::jmin (want.getNumChildElements(), got.getNumChildElements()); ++i)
    {
        auto text = describeCounterpart (*want.getChildElement (i), *got.getChildElement (i), target);
        if (text.isNotEmpty())
            return text;
    }
    return {};
}

bool isSlotSwitch (const juce::String& id, int& slot)
{
    slot = slotIndexOf (id);
    return slot >= 0 && id == slotPrefix (slot) + "enabled";
}

/** Compares one whole state. An applied state (the live one) has the switches of its empty slots off; a stored
    snapshot is kept exactly as it was saved. */
void expectSameState (const juce::XmlElement& expected, const juce::XmlElement& actual, bool applied,
                      const juce::String& where)
{
    SCOPED_TRACE (where.toStdString());
    EXPECT_EQ (actual.getTagName(), expected.getTagName());
    EXPECT_EQ (actual.getStringAttribute ("stateVersion"), expected.getStringAttribute ("stateVersion"));

    const auto want = paramsOf (expected), got = paramsOf (actual);
    EXPECT_EQ (got.size(), want.size());
    int mismatches = 0;
    for (const auto& [id, text] : want)
    {
        auto value = (float) text.getDoubleValue();
        int slot = -1;
        if (applied && isSlotSwitch (id, slot)
            && want.at (slotPrefix (slot) + "type").getDoubleValue() == 0.0)
            value = 0.0f;
        const auto found = got.find (id);
        if (found == got.end())
            ADD_FAILURE() << "missing " << id;
        else if ((float) found->second.getDoubleValue() != value && ++mismatches <= 20)
            ADD_FAILURE() << id << ": " << found->second << ", expected " << value;
    }
    EXPECT_EQ (mismatches, 0);

    const auto* wantModulation = expected.getChildByName ("ModulationState");
    const auto* gotModulation = actual.getChildByName ("ModulationState");
    ASSERT_NE (wantModulation, nullptr);
    ASSERT_NE (gotModulation, nullptr);
    if (const auto* differing = firstDifference (*wantModulation, *gotModulation))
        ADD_FAILURE() << "ModulationState differs at\n" << differing->toString (noHeader) << "restored:\n"
                      << describeCounterpart (*wantModulation, *gotModulation, differing);
}
} // namespace

TEST (StateFixture, VersionFifteenBlobRestoresEverything)
{
    juce::MemoryBlock blob;
    ASSERT_TRUE (dataDir.getChildFile ("state-v15.bin").loadFileAsData (blob));
    const auto expected = juce::parseXML (dataDir.getChildFile ("state-v15.expected.xml"));
    ASSERT_NE (expected, nullptr);

    LumvarAudioProcessor p;
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    pumpMessages (30);
    EXPECT_TRUE (p.masterLocked.load());
    EXPECT_TRUE (p.lowLatency.load());
    EXPECT_EQ (p.modulation.getSequencer().getSelectedScene(), 4);

    const auto actual = savedXml (p);
    ASSERT_NE (actual, nullptr);
    for (const auto* name : { "masterLocked", "latencyMode", "presetKey", "presetName" })
        EXPECT_EQ (actual->getStringAttribute (name), expected->getStringAttribute (name)) << name;
    expectSameState (*expected, *actual, true, "live state");

    const auto* wantList = expected->getChildByName ("Snapshots");
    const auto* gotList = actual->getChildByName ("Snapshots");
    ASSERT_NE (wantList, nullptr);
    ASSERT_NE (gotList, nullptr);
    const int current = wantList->getIntAttribute ("current");
    EXPECT_EQ (gotList->getIntAttribute ("current", -9), current);
    ASSERT_EQ (gotList->getNumChildElements(), wantList->getNumChildElements());
    for (int i = 0; i < wantList->getNumChildElements(); ++i)
    {
        const auto* want = wantList->getChildElement (i);
        const auto* got = gotList->getChildElement (i);
        EXPECT_EQ (got->getIntAttribute ("copyOf", -9), want->getIntAttribute ("copyOf")) << "snapshot " << i;
        ASSERT_NE (want->getChildElement (0), nullptr);
        ASSERT_NE (got->getChildElement (0), nullptr) << "snapshot " << i;
        expectSameState (*want->getChildElement (0), *got->getChildElement (0), i == current,
                         "snapshot " + juce::String (i));
    }
}

// Wrote the fixture once from the version-15 code. Kept to show how it was made; run it only to make the
// fixture of a new state version, under a new name, never over an existing one.
TEST (StateFixture, DISABLED_WriteFixture)
{
    const auto blobFile = dataDir.getChildFile ("state-v15.bin");
    const auto expectedFile = dataDir.getChildFile ("state-v15.expected.xml");
    ASSERT_FALSE (blobFile.exists() || expectedFile.exists()) << "the fixture exists; make a new version's instead";

    LumvarAudioProcessor p;
    buildFixtureState (p);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    ASSERT_TRUE (dataDir.createDirectory());
    ASSERT_TRUE (blobFile.replaceWithData (blob.getData(), blob.getSize()));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->writeTo (expectedFile));
}
