/*
 * Builds two separate sets of parameters: one with the global, master, slot, modulation, routing
 * and trigger controls, the other with the effect parameters of each slot. Both functions are
 * static and read nothing from a processor, so a layout can be made while one is still being
 * constructed. Parameters enter a layout in the order of the calls, and that order sets their
 * index in the processor, so a call moved or inserted in the middle shifts the parameters behind
 * it for a host that addresses them by index.
 */
#include "processor/LumvarAudioProcessor.h"
#include "core/ParameterHelpers.h"
#include "processor/SlotControls.h"
#include "effects/EffectParameters.h"
#include "graph/MasterSection.h"
#include "modulation/ModulationEngine.h"
#include "modulation/SlotEnvelope.h"
#include "core/RoutingIds.h"

namespace lumvar
{
namespace
{
using namespace params;

// Slots count from 0 in code and from 1 in displayed names: slot 0 is "Slot 1".
juce::String slotName (int slot) { return "Slot " + juce::String (slot + 1); }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout LumvarAudioProcessor::makeParameterLayout()
{
    Layout layout;

    addFloat (layout, ids::inputGain, "Input Gain", range (-24.0f, 24.0f, 0.01f), 0.0f);
    addFloat (layout, ids::outputGain, "Output Gain", range (-24.0f, 24.0f, 0.01f), 0.0f);
    addSwitch (layout, ids::bypass, "Bypass", false);
    addChoice (layout, ids::scene, "Scene", { "A", "B", "C", "D", "E", "F", "G", "H" }, 0);
    addChoice (layout, ids::sceneSwitch, "Scene Switch", { "Next bar", "Next beat", "Immediately" }, 0);
    addChoice (layout, ids::mixLaw, "Mix Law", { "-6 dB", "-3 dB", "0 dB" }, 0);
    addSwitch (layout, ids::followFilterOn, "Follow Filter", false);
    addFloat (layout, ids::followFilterHz, "Follow Filter Freq", range (20.0f, 20000.0f, 0.1f, 0.25f), 1000.0f);
    addFloat (layout, ids::followFilterWidth, "Follow Filter Width", range (0.1f, 10.0f, 0.001f, 0.5f), 2.0f);

    MasterSection::addParameters (layout);

    // One entry for each type number from 0 to numEffectTypes inclusive, so a choice's index is
    // the type number itself. The default of slot 0 relies on this when it casts filterclean to an
    // index.
    juce::StringArray typeChoices;
    for (int t = 0; t <= pid::numEffectTypes; ++t)
        typeChoices.add (effectDisplayName (t));

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto name = slotName (slot);
        addChoice (layout, slotTypeId (slot), name + " Type", typeChoices, slot == 0 ? (int) pid::filterclean : 0);
        addSwitch (layout, slotEnabledId (slot), name + " Enabled", true);
        addFloat (layout, slotMixId (slot), name + " Mix", range (0.0f, 100.0f, 0.1f), 100.0f, "%");
        addFloat (layout, slotGainId (slot), name + " Gain", centredRange (-60.0f, 24.0f, 0.01f, 0.0f), 0.0f, "dB");
        addFloat (layout, slotStereoId (slot), name + " Stereo", range (-100.0f, 100.0f, 0.1f), 0.0f, "%");
        addFloat (layout, slotGlideId (slot), name + " Glide", centredRange (0.0f, 1000.0f, 0.1f, 100.0f), 0.0f, "ms");
        addFloat (layout, slotDriftId (slot), name + " Drift", range (0.0f, 100.0f, 0.1f), 0.0f, "%");
        addChoice (layout, slotLawId (slot), name + " Mix Law", { "Global", "Linear", "Equal Power", "Full Dry" }, 0);
        for (int index = 0; index < SlotControl::perSlot; ++index)
            layout.add (std::make_unique<SlotControl> (slot, index));
        SlotEnvelope::addParameters (layout, slot, 0);
        SlotEnvelope::addParameters (layout, slot, 1);
    }

    for (int lfo = 0; lfo < 8; ++lfo)
        ModulationEngine::addLfoParameters (layout, lfo);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        addChoice (layout, routeBranchId (slot), slotName (slot) + " Branch",
                   { "Main", "Branch 1", "Branch 2", "Branch 3" }, 0);
        addSwitch (layout, routeStartId (slot), slotName (slot) + " Starts Split", false);
    }

    for (int split = 0; split < numSlots; ++split)
    {
        const auto name = "Split at " + juce::String (split + 1);
        for (int m = 0; m < 3; ++m)
            addFloat (layout, splitLevelId (split, m), name + " Branch " + juce::String (m + 1) + " Level",
                      range (-60.0f, 12.0f, 0.01f), 0.0f, "dB");
        addChoice (layout, splitModeId (split), name + " Mode", { "Copy", "Frequency", "Mid/Side", "Left/Right" }, 0);
        // Two crossover points divide three bands, as many as there are branches: m = 0 starts at
        // 200 Hz and m = 1 at 2500 Hz.
        for (int m = 0; m < 2; ++m)
            addFloat (layout, splitCrossoverId (split, m), name + " Crossover " + juce::String (m + 1),
                      centredRange (40.0f, 12000.0f, 0.1f, 1000.0f), m == 0 ? 200.0f : 2500.0f, "Hz");
    }

    addSwitch (layout, ids::triggerFilterOn, "Trigger Filter", false);
    addFloat (layout, ids::triggerFilterHz, "Trigger Filter Freq", range (20.0f, 20000.0f, 0.1f, 0.25f), 1000.0f);
    addFloat (layout, ids::triggerFilterWidth, "Trigger Filter Width", range (0.1f, 10.0f, 0.001f, 0.5f), 2.0f);
    addFloat (layout, ids::triggerHysteresis, "Trigger Hysteresis", range (0.0f, 48.0f, 0.1f), 6.0f, "dB");
    addFloat (layout, ids::triggerHoldOff, "Trigger Hold-off", range (0.0f, 1000.0f, 0.1f, 0.5f), 0.0f, "ms");

    // These belong to the same two envelopes per slot as the addParameters calls above, but adding
    // them there would shift the index of the parameters that follow.
    for (int slot = 0; slot < numSlots; ++slot)
        for (int envelope = 0; envelope < 2; ++envelope)
            SlotEnvelope::addLaterParameters (layout, slot, envelope);

    // The value moves in steps of 0.01 but is shown with one decimal, so 12.34 reads "12.3 %".
    addFloat (layout, ids::masterRecycle, "Master Recycle", range (0.0f, 70.0f, 0.01f), 0.0f, "%",
              [] (float v, int) { return juce::String (v, 1) + " %"; });

    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout LumvarAudioProcessor::makeEffectParameterLayout()
{
    Layout layout;
    // Each slot gets the parameters of every listed type, not only of the chosen one, so changing
    // a slot's type leaves the parameter set as it is. The prefix is made from slot and type,
    // which keeps the ids apart when two slots hold the same effect.
    for (int slot = 0; slot < numSlots; ++slot)
        for (int type : effectParameterOrder())
            addEffectParameters (layout, type, effectParamPrefix (slot, (EffectType) type));
    return layout;
}
} // namespace lumvar
