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

juce::String slotName (int slot) { return "Slot " + juce::String (slot + 1); }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout LumvarAudioProcessor::makeParameterLayout()
{
    Layout layout;

    addFloat (layout, "input_gain", "Input Gain", range (-24.0f, 24.0f, 0.01f), 0.0f);
    addFloat (layout, "output_gain", "Output Gain", range (-24.0f, 24.0f, 0.01f), 0.0f);
    addSwitch (layout, "bypass", "Bypass", false);
    addChoice (layout, "seq.scene", "Scene", { "A", "B", "C", "D", "E", "F", "G", "H" }, 0);
    addChoice (layout, "seq.scene_switch", "Scene Switch", { "Next bar", "Next beat", "Immediately" }, 0);
    addChoice (layout, "mix_law", "Mix Law", { "-6 dB", "-3 dB", "0 dB" }, 0);
    addSwitch (layout, "follow.filter.on", "Follow Filter", false);
    addFloat (layout, "follow.filter.hz", "Follow Filter Freq", range (20.0f, 20000.0f, 0.1f, 0.25f), 1000.0f);
    addFloat (layout, "follow.filter.width", "Follow Filter Width", range (0.1f, 10.0f, 0.001f, 0.5f), 2.0f);

    MasterSection::addParameters (layout);

    juce::StringArray typeChoices;
    for (int t = 0; t <= pid::numEffectTypes; ++t)
        typeChoices.add (effectDisplayName (t));

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto prefix = slotPrefix (slot);
        const auto name = slotName (slot);
        addChoice (layout, prefix + "type", name + " Type", typeChoices, slot == 0 ? (int) pid::filterclean : 0);
        addSwitch (layout, prefix + "enabled", name + " Enabled", true);
        addFloat (layout, slotMixId (slot), name + " Mix", range (0.0f, 100.0f, 0.1f), 100.0f, "%");
        addFloat (layout, slotGainId (slot), name + " Gain", centredRange (-60.0f, 24.0f, 0.01f, 0.0f), 0.0f, "dB");
        addFloat (layout, slotStereoId (slot), name + " Stereo", range (-100.0f, 100.0f, 0.1f), 0.0f, "%");
        addFloat (layout, slotGlideId (slot), name + " Glide", centredRange (0.0f, 1000.0f, 0.1f, 100.0f), 0.0f, "ms");
        addFloat (layout, prefix + "drift", name + " Drift", range (0.0f, 100.0f, 0.1f), 0.0f, "%");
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
        addChoice (layout, "route." + juce::String (slot) + ".branch", slotName (slot) + " Branch",
                   { "Main", "Branch 1", "Branch 2", "Branch 3" }, 0);
        addSwitch (layout, routeStartId (slot), slotName (slot) + " Starts Split", false);
    }

    for (int split = 0; split < numSlots; ++split)
    {
        const auto id = "split." + juce::String (split) + ".";
        const auto name = "Split at " + juce::String (split + 1);
        for (int m = 0; m < 3; ++m)
            addFloat (layout, id + "level." + juce::String (m), name + " Branch " + juce::String (m + 1) + " Level",
                      range (-60.0f, 12.0f, 0.01f), 0.0f, "dB");
        addChoice (layout, id + "mode", name + " Mode", { "Copy", "Frequency", "Mid/Side", "Left/Right" }, 0);
        for (int m = 0; m < 2; ++m)
            addFloat (layout, id + "crossover." + juce::String (m), name + " Crossover " + juce::String (m + 1),
                      centredRange (40.0f, 12000.0f, 0.1f, 1000.0f), m == 0 ? 200.0f : 2500.0f, "Hz");
    }

    addSwitch (layout, "trigger.filter.on", "Trigger Filter", false);
    addFloat (layout, "trigger.filter.hz", "Trigger Filter Freq", range (20.0f, 20000.0f, 0.1f, 0.25f), 1000.0f);
    addFloat (layout, "trigger.filter.width", "Trigger Filter Width", range (0.1f, 10.0f, 0.001f, 0.5f), 2.0f);
    addFloat (layout, "trigger.hysteresis", "Trigger Hysteresis", range (0.0f, 48.0f, 0.1f), 6.0f, "dB");
    addFloat (layout, "trigger.holdOff", "Trigger Hold-off", range (0.0f, 1000.0f, 0.1f, 0.5f), 0.0f, "ms");

    for (int slot = 0; slot < numSlots; ++slot)
        for (int envelope = 0; envelope < 2; ++envelope)
            SlotEnvelope::addLaterParameters (layout, slot, envelope);

    addFloat (layout, "master.recycle", "Master Recycle", range (0.0f, 70.0f, 0.01f), 0.0f, "%",
              [] (float v, int) { return juce::String (v, 1) + " %"; });

    return layout;
}

juce::AudioProcessorValueTreeState::ParameterLayout LumvarAudioProcessor::makeEffectParameterLayout()
{
    Layout layout;
    for (int slot = 0; slot < numSlots; ++slot)
        for (int type : effectParameterOrder())
            addEffectParameters (layout, type, effectParamPrefix (slot, (EffectType) type));
    return layout;
}
} // namespace lumvar
