/*
 * Checks what choosing, clearing and swapping effects does to the slots' parameters, and how the
 * editor reads filter tiles and sequencer activity back from the processor. The tests call the
 * callbacks held by the picker and the chain view directly, so they need no window or mouse. The
 * fixture gives each test a fresh processor and editor, and GestureLog shows which parameters were
 * touched and in what order. A separate table pins down the mix, law and gain computed for a newly
 * chosen effect.
 */
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Records the order in which host-visible parameters begin their change gestures. */
struct GestureLog : juce::AudioProcessorListener
{
    // The log stays registered for its whole life, so the processor has to outlive it. Tests
    // create it after their own set-up, which keeps those parameter changes out of the record.
    explicit GestureLog (LumvarAudioProcessor& proc) : p (proc) { p.addListener (this); }
    ~GestureLog() override { p.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // A parameter without an ID fails the cast and is left out of the list.
        if (auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*> (p.getParameters()[index]))
            ids.add (param->getParameterID());
    }
    LumvarAudioProcessor& p;
    juce::StringArray ids;
};

struct SlotActions : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with a null editor.
        editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
    }
    void choose (int slot, pid::EffectType type, int variant) { EditorInspector { *editor }.effectPicker().onChoose (slot, type, variant); }
    float value (const juce::String& id) { return parameterValue (p, id); }

    LumvarAudioProcessor p;
    // Declared after the processor, so the editor is destroyed first.
    std::unique_ptr<LumvarAudioProcessorEditor> editor;
};
} // namespace

TEST (SlotMixDefaults, KeepTheChosenWetFraction)
{
    struct Case
    {
        int type;
        float wet, mix;
        int law;
        float gain;
    };
    // The plate keeps its wet level by moving the mix: 35 % becomes 22.764, because sin(0.22764 *
    // 90 degrees) is 0.35. The twintap keeps the mix at 35 and trims the gain instead: 0.35 /
    // sin(31.5 degrees) is about 0.67, or -3.48 dB. At wet 0 and 1 that trim is 0 dB, and a wet of
    // 1.5 counts as 1. The delay comes out fully wet with law 0 whatever its 0.35 says.
    const Case cases[] = {
        { pid::plate, 0.35f, 22.764f, 2, 0.0f },
        { pid::twintap, 0.35f, 35.0f, 2, -3.479f },
        { pid::splinter, 0.5f, 50.0f, 2, 0.0f },
        { pid::twintap, 1.0f, 100.0f, 2, 0.0f },
        { pid::twintap, 0.0f, 0.0f, 2, 0.0f },
        { pid::plate, 1.5f, 100.0f, 2, 0.0f },
        { pid::delay, 0.35f, 100.0f, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto m = ui::defaultSlotMix (c.type, c.wet);
        EXPECT_NEAR (m.mix, c.mix, 0.005f) << c.type << " at " << c.wet;
        EXPECT_EQ (m.law, c.law) << c.type;
        EXPECT_NEAR (m.gain, c.gain, 0.005f) << c.type << " at " << c.wet;
    }
}

TEST_F (SlotActions, ANewTypeGetsItsMixThenTypeThenSwitch)
{
    setParameter (p, slotTypeId (3), (float) pid::reverb);
    GestureLog log (p);
    choose (3, pid::plate, -1);
    // Mix, law and gain come before the type, so they already hold the new effect's values when
    // the type changes; the switch comes last.
    EXPECT_EQ (log.ids, (juce::StringArray { slotMixId (3), slotLawId (3), slotGainId (3), slotTypeId (3), slotEnabledId (3) }));
    EXPECT_NEAR (value (slotMixId (3)), 22.76f, 0.05f) << "within the mix parameter's step";
    EXPECT_EQ (value (slotLawId (3)), 2.0f);
    EXPECT_NEAR (value (slotGainId (3)), 0.0f, 1.0e-3f);
    EXPECT_EQ (value (slotTypeId (3)), (float) pid::plate);
    EXPECT_EQ (value (slotEnabledId (3)), 1.0f);

    // Choosing the type the slot already has keeps a mix set by hand, here 60, but still switches
    // the slot on.
    setParameter (p, slotMixId (3), 60.0f);
    setParameter (p, slotEnabledId (3), 0.0f);
    choose (3, pid::plate, -1);
    EXPECT_NEAR (value (slotMixId (3)), 60.0f, 0.01f) << "the type did not change";
    EXPECT_EQ (value (slotEnabledId (3)), 1.0f);
}

TEST_F (SlotActions, ClearEmptiesTheSlotAndTouchesNothingElse)
{
    setParameter (p, slotTypeId (4), (float) pid::twintap);
    setParameter (p, slotEnabledId (4), 1.0f);
    setParameter (p, slotMixId (4), 70.0f);
    GestureLog log (p);
    choose (4, pid::none, -1);
    EXPECT_EQ (log.ids, (juce::StringArray { slotTypeId (4), slotEnabledId (4) }));
    EXPECT_EQ (value (slotTypeId (4)), 0.0f);
    EXPECT_EQ (value (slotEnabledId (4)), 0.0f);
    EXPECT_NEAR (value (slotMixId (4)), 70.0f, 0.01f);
}

TEST_F (SlotActions, FilterTilesSetTheResponseAndReadItBack)
{
    setParameter (p, slotTypeId (2), (float) pid::filterclean);
    const auto mode = effectParamPrefix (2, pid::filterclean) + "mode";
    auto& chain = EditorInspector { *editor }.chainView();
    struct Case
    {
        int variant;
        float mode;
        int readBack;
    };
    // Tiles and mode values are numbered differently: variant 1 sets mode 2 and variant 2 sets
    // mode 1. Variant -1 leaves the mode alone, so the third case relies on the second having left
    // it at 1.
    for (const auto& c : { Case { 1, 2.0f, 1 }, Case { 2, 1.0f, 2 }, Case { -1, 1.0f, 2 }, Case { 0, 0.0f, 0 } })
    {
        choose (2, pid::filterclean, c.variant);
        EXPECT_EQ (value (mode), c.mode) << "variant " << c.variant;
        EXPECT_EQ (chain.filterVariantOf (2), c.readBack) << "variant " << c.variant;
    }
    setParameter (p, slotTypeId (2), (float) pid::delay);
    EXPECT_EQ (chain.filterVariantOf (2), -1);
}

TEST_F (SlotActions, SequencerCountsAsActiveOnlyWhenARowChangesSomething)
{
    auto& bar = EditorInspector { *editor }.presetBar();
    auto& sequencer = p.modulation.getSequencer();
    sequencer.clearAll();
    EXPECT_FALSE (bar.isSequencerActive());

    const int values = p.modulation.addSequencerRow (slotMixId (0));
    ASSERT_GE (values, 0);
    sequencer.setLength (values, 40);
    for (int k = 0; k < 32; ++k)
        sequencer.setStepValue (values, k, 0.0f);
    EXPECT_FALSE (bar.isSequencerActive()) << "a flat value row";
    // Step 31 is the last one written above, so the check has to look as far as that.
    sequencer.setStepValue (values, 31, 0.25f);
    EXPECT_TRUE (bar.isSequencerActive());
    sequencer.setRowMuted (values, true);
    EXPECT_FALSE (bar.isSequencerActive()) << "a muted row";
    sequencer.setRowMuted (values, false);
    sequencer.setStepValue (values, 31, 0.0f);
    sequencer.setProbability (values, 5, 0.5f);
    EXPECT_TRUE (bar.isSequencerActive()) << "an uncertain step";
    // Removed so that its uncertain step cannot keep the sequencer active during the gate checks.
    sequencer.removeRow (values);

    const int gate = p.modulation.addSequencerRow (slotEnabledId (1));
    ASSERT_GE (gate, 0);
    sequencer.setLength (gate, 4);
    // A switch row is neutral when its steps are on, a value row when they are 0. The zeros from
    // step 4 onwards lie beyond the length of 4.
    for (int k = 0; k < 32; ++k)
        sequencer.setStepValue (gate, k, k < 4 ? 1.0f : 0.0f);
    EXPECT_FALSE (bar.isSequencerActive()) << "only the first length steps count";
    sequencer.setRatchet (gate, 2, 2);
    EXPECT_TRUE (bar.isSequencerActive()) << "a ratchet";
    sequencer.setRatchet (gate, 2, 1);
    sequencer.setVary (gate, 0.1f);
    EXPECT_TRUE (bar.isSequencerActive());
}

TEST_F (SlotActions, SwappingSlotsKeepsTheSelectionOnItsContent)
{
    auto& chain = EditorInspector { *editor }.chainView();
    struct Case
    {
        int selected, from, to, after;
    };
    for (const auto& c : { Case { 2, 2, 5, 5 }, Case { 5, 2, 5, 2 }, Case { 0, 2, 5, 0 } })
    {
        chain.setSelectedSlot (c.selected);
        // The types are set again for each case because the swap before left them exchanged.
        setParameter (p, slotTypeId (2), (float) pid::delay);
        setParameter (p, slotTypeId (5), (float) pid::chorus);
        auto before = EditorInspector { *editor }.watchSlotPanel();
        // The selection follows the content: with slot 2 selected, swapping 2 and 5 selects 5,
        // while slot 0 stays selected. The panel is replaced in each case, and the watched pointer
        // turns null when that happens.
        chain.onSwapSlots (c.from, c.to);
        EXPECT_EQ (editor->getSelectedSlot(), c.after) << c.selected;
        EXPECT_EQ (chain.getSelectedSlot(), c.after);
        EXPECT_EQ (value (slotTypeId (2)), (float) pid::chorus);
        EXPECT_EQ (before, nullptr) << "the panel shows the slot's new content";
    }
    auto before = EditorInspector { *editor }.watchSlotPanel();
    // Swapping a slot with itself must leave the existing panel in place.
    chain.onSwapSlots (3, 3);
    EXPECT_NE (before, nullptr);
}
