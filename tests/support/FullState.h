/*
 * Fills a processor in dependency order: host-style parameter changes and a rebuild first, then
 * routes, sequencer rows and envelope curves that refer to those parameters by id, and snapshots
 * last. Slot 0's type is not set here, though a route and a row address its filter, so that part
 * relies on what the processor already holds there.
 */
#pragma once

#include "processor/LumvarAudioProcessor.h"

namespace lumvar::test
{
/** Puts a processor into a busy state: occupied slots with edited parameters, LFO and envelope routes, value and
    gate rows with patterns in several scenes, drawn curves and up to four snapshots that differ. */
inline void makeFullState (LumvarAudioProcessor& p, int snapshots = 4)
{
    // Takes the value in the parameter's own units; an unknown id is skipped without a sign, so a
    // mistyped one changes nothing.
    const auto set = [&p] (const juce::String& id, float value)
    {
        if (auto* param = p.findParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    };

    set ("input_gain", -3.0f);
    set ("slot.1.type", 8.0f); // delay
    set ("slot.1.delay.feedback", 45.0f);
    set ("slot.2.type", 72.0f); // twin filter
    set ("slot.4.type", 81.0f); // plate
    set ("slot.4.mix", 60.0f);
    set ("lfo0.rate", 3.0f);
    p.rebuild();

    auto& modulation = p.modulation;
    const auto route = [&modulation] (int kind, int index, const juce::String& dest, float amount)
    {
        ModMatrix::Route r;
        r.sourceKind = kind;
        r.sourceIndex = index;
        r.dest = dest;
        // Looked up once, here, which is why the slot types are set and rebuilt before any route
        // is added.
        r.targetIndex = modulation.targetIndex (dest);
        r.amount = amount;
        modulation.getMatrix().addRoute (r);
    };
    route (ModMatrix::lfoSource, 0, "slot.0.filterclean.cutoff", 0.4f);
    route (ModMatrix::lfoSource, 3, "slot.1.delay.feedback", -0.25f);
    route (ModMatrix::slotEnvSource, 2, "slot.1.mix", 0.5f);
    route (ModMatrix::slotEnvSource, 9, "slot.4.mix", 0.3f);

    auto& sequencer = modulation.getSequencer();
    const int value = modulation.addSequencerRow ("slot.0.filterclean.cutoff");
    const int other = modulation.addSequencerRow ("slot.1.delay.feedback");
    for (int scene : { 0, 2, 5 })
    {
        sequencer.setSelectedScene (scene);
        for (int step = 0; step < 16; ++step)
        {
            sequencer.setStepValue (value, step, std::sin (0.4f * (float) (step + scene)));
            // The spacing of the high steps depends on the scene: every 2nd step in scene 0, every
            // 4th in scene 2, and steps 0, 7 and 14 in scene 5.
            sequencer.setStepValue (other, step, step % (scene + 2) == 0 ? 0.8f : -0.3f);
            sequencer.setProbability (value, step, 0.5f + 0.03f * (float) step);
            sequencer.setRatchet (other, step, 1 + step % 4);
        }
        sequencer.setTie (value, 3, true);
    }
    sequencer.setSelectedScene (0);
    // Shorter than the 16 steps written above, so steps 12 to 15 hold data past the row's end.
    sequencer.setLength (value, 12);
    sequencer.setSwing (other, 0.2f);

    modulation.envelope (0).setNodes (std::vector<SlotEnvelope::CurveNode> {
        { 0.0f, 0.0f, 0.0f, 0 }, { 0.3f, 1.0f, 0.4f, 1 }, { 0.7f, 0.2f, -0.6f, 2 }, { 1.0f, 0.0f, 0.0f, 0 } });
    modulation.envelope (9).setNodes (std::vector<SlotEnvelope::CurveNode> {
        { 0.0f, 1.0f, 0.2f, 0 }, { 0.5f, 0.5f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } });

    // Each added snapshot is edited so that the next add is allowed.
    for (float mix : { 80.0f, 65.0f, 50.0f })
    {
        // Checked before each add, and three adds is the limit however large the argument: one
        // existing entry grows to the default 4.
        if ((int) p.snapshots.entries.size() >= snapshots)
            break;
        p.addSnapshot();
        set ("slot.1.mix", mix);
        p.detectSnapshotEdit();
    }
}
} // namespace lumvar::test
