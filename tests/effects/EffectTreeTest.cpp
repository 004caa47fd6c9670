/*
 * Pins the layout of the plugin's effect parameters: how many each effect type has, which comes
 * first, their IDs and their order across the slots. One hand-written table holds the expected
 * values and drives both tests. The first test compares it with the processor's parameter tree.
 * The second switches one slot through the types in turn and checks that its generic controls bind
 * to the matching parameters, or to nothing past the end of the list.
 */
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct TypeCase
{
    int type;
    // Exact size of the type's list in one slot. The counts add up to 1043, so nine slots give the
    // 9387 parameters the first test expects.
    size_t count;
    // ID without the slot's prefix: the test puts slotPrefix (slot) in front before comparing.
    const char* first;
};

// Parameters per type and the first of them: saved states and the slot controls depend on both.
const TypeCase typeCases[] = {
    { 1, 18, "eq.band0.freq" },
    { 2, 9, "filterclean.mode" },
    { 3, 9, "filterladder.mode" },
    { 4, 9, "filterdiode.mode" },
    { 5, 9, "filtersk.mode" },
    { 6, 7, "comp.threshold" },
    { 7, 4, "sat.type" },
    { 8, 8, "delay.time" },
    { 9, 9, "reverb.size" },
    { 10, 10, "comb.frequency" },
    { 11, 7, "chorus.rate" },
    { 12, 7, "flanger.rate" },
    { 13, 10, "phaser.rate" },
    { 14, 10, "stutter.repeat" },
    { 15, 11, "granular.size" },
    { 16, 7, "crush.bits" },
    { 17, 6, "utility.width" },
    { 18, 5, "freqshift.shift" },
    { 19, 8, "tape.wow" },
    { 20, 8, "tremolo.rate" },
    { 21, 34, "autopan.rate" },
    { 22, 5, "ringmod.freq" },
    { 23, 5, "transient.attack" },
    { 24, 6, "resonator.note" },
    { 25, 6, "pitch.pitch" },
    { 26, 6, "shimmer.size" },
    { 27, 4, "lowshelf.freq" },
    { 28, 4, "bell.freq" },
    { 29, 4, "highshelf.freq" },
    { 30, 3, "gain.gain" },
    { 31, 2, "pan.pan" },
    { 32, 4, "compress.amount" },
    { 33, 6, "gate.threshold" },
    { 34, 4, "midicc.value" },
    { 35, 3, "spshift.scale" },
    { 36, 2, "mirror.pivot" },
    { 37, 4, "scatter.time" },
    { 38, 4, "spreverb.decay" },
    { 39, 4, "lofi.factor" },
    { 40, 2, "rotate.rotate" },
    { 41, 3, "bandpass.center" },
    { 42, 5, "cascade.time" },
    { 43, 6, "spcomp.threshold" },
    { 44, 2, "spread.amount" },
    { 45, 3, "twist.center" },
    { 46, 3, "stretch.stretch" },
    { 47, 2, "smear.time" },
    { 48, 3, "corrupt.mode" },
    { 49, 9, "filter101.mode" },
    { 50, 4, "notch.freq" },
    { 51, 6, "dualfilter.freq" },
    { 52, 6, "formant.vowel" },
    { 53, 4, "reflect.size" },
    { 54, 4, "slow.speed" },
    { 55, 3, "reverse.division" },
    { 56, 4, "fm.rate" },
    { 57, 16, "vocoder.pitch" },
    { 58, 3, "varispeed.speed" },
    { 59, 15, "multiband.lowFreq" },
    { 60, 12, "dubecho.time" },
    { 61, 6, "spring.decay" },
    { 62, 5, "wavefolder.fold" },
    { 63, 4, "limiter.input" },
    { 64, 4, "clipper.input" },
    { 65, 6, "shuffle.division" },
    { 66, 6, "rotary.fast" },
    { 67, 6, "vinyl.crackle" },
    { 68, 8, "octaver.sub" },
    { 69, 5, "ensemble.speed" },
    { 70, 8, "duck.source" },
    { 71, 87, "echochamber.mode" },
    { 72, 23, "twinfilter.freq1" },
    { 73, 11, "overload.drive" },
    { 74, 9, "distortion.mode" },
    { 75, 5, "loudness.mode" },
    { 76, 6, "noise.type" },
    { 77, 6, "magnetic.amount" },
    { 78, 6, "wobble.amount" },
    { 79, 7, "toneeq.tone" },
    { 80, 5, "pummel.crush" },
    { 81, 23, "plate.plate" },
    { 82, 277, "throb.shape" },
    { 83, 55, "swirl.style" },
    { 84, 32, "twintap.unitA" },
    { 85, 22, "splinter.pitch" },
    { 86, 7, "doubler.mix" },
    { 87, 8, "valve.input" },
};
} // namespace

TEST (EffectTree, EveryTypeInEverySlotInItsFixedOrder)
{
    LumvarAudioProcessor p;
    // A new effect type needs its own row here, or the test stops before any list is compared.
    ASSERT_EQ (std::size (typeCases), (size_t) pid::numEffectTypes);
    EXPECT_EQ (p.effectParameterHost.getParameters().size(), 9387);

    // The first, middle and last of the nine slots stand for the rest; the loops further down
    // cover the whole tree.
    for (int slot : { 0, 4, 8 })
        for (const auto& c : typeCases)
        {
            const auto& list = p.slotControls.parametersOf (slot, c.type);
            // Fatal on a mismatch, because list.front() below must not run on an empty list.
            ASSERT_EQ (list.size(), c.count) << "slot " << slot << " type " << c.type;
            EXPECT_EQ (list.front()->getParameterID(), slotPrefix (slot) + c.first) << c.type;
            for (auto* param : list)
                EXPECT_TRUE (param->getParameterID().startsWith (effectParamPrefix (slot, (EffectType) c.type)));
        }

    for (auto* param : p.effectParameterHost.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_FALSE (ranged->getParameterID().contains (".none.")) << ranged->getParameterID();
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }

    // Slot by slot, types follow the order 1..75, 79..87, 78, 77, 76.
    const auto& all = p.effectParameterHost.getParameters();
    // The cast is dereferenced unchecked; the fatal null check in the loop above has already ended
    // the test if a parameter is of another class.
    const auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (all[i])->getParameterID(); };
    EXPECT_TRUE (idAt (0).startsWith ("slot.0.eq."));
    EXPECT_TRUE (idAt (all.size() - 1).startsWith ("slot.8.noise."));
    // One slot holds 1043 parameters at indices 0 to 1042, so index 1043 is the first of the next
    // slot.
    EXPECT_TRUE (idAt (1043).startsWith ("slot.1.eq."));
}

TEST (EffectTree, SlotControlsShowTheCurrentTypesFirstParameters)
{
    ProcessorRig rig;
    auto& p = rig.processor();
    // One processor serves the whole table, so a control must also drop what the previous type
    // bound: going from type 21 to type 22 shrinks the list from 34 parameters to 5.
    for (const auto& c : typeCases)
    {
        rig.set ("slot.5.type", (float) c.type);
        // The controls are read only after this rebuild, which follows the change of type.
        p.rebuild();
        const auto& list = p.slotControls.parametersOf (5, c.type);
        for (int i = 0; i < SlotControl::perSlot; ++i)
        {
            auto* control = p.slotControls.control (5, i);
            if ((size_t) i < list.size())
            {
                ASSERT_EQ (control->getBound(), list[(size_t) i]) << c.type;
                // Slot numbers in names count from one, so slot index 5 reads as "Slot 6".
                EXPECT_EQ (control->getName (128), "Slot 6 " + list[(size_t) i]->getName (128));
                // Each side formats its own current value, so equal texts need the control to
                // follow the parameter's value as well as its formatting.
                EXPECT_EQ (control->getText (control->getValue(), 64), list[(size_t) i]->getText (list[(size_t) i]->getValue(), 64));
            }
            else
            {
                EXPECT_EQ (control->getBound(), nullptr) << c.type;
                EXPECT_EQ (control->getText (0.3f, 64), "-");
            }
        }
    }
}
