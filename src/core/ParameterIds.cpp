/*
 * Builds the dotted identifiers of slot and LFO parameters, and reads the slot number back out of
 * one. Slot identifiers all grow from slotPrefix, which slotIndexOf also matches against, so
 * writing and reading can't drift apart. The builders don't check the slot number, but only slots
 * below numSlots are recognised on the way back.
 */
#include "core/ParameterIds.h"

namespace lumvar
{
juce::String slotPrefix (int slot) { return "slot." + juce::String (slot) + "."; }

juce::String effectParamPrefix (int slot, EffectType type)
{
    // Slot 2 with delay gives "slot.2.delay."; a type outside the table gives "slot.2.none.".
    return slotPrefix (slot) + effectKey (type) + ".";
}

juce::String slotEnvelopePrefix (int slot, bool second)
{
    return slotPrefix (slot) + (second ? "env.b." : "env.a.");
}

juce::String slotControlId (int slot, int index) { return slotPrefix (slot) + "ctl." + juce::String (index); }
bool isSlotControlId (const juce::String& id)
{
    const int slot = slotIndexOf (id);
    // The slot test must come first, since -1 has no real prefix to cut off. For "slot.2.ctl.0"
    // the prefix is 7 characters long, which leaves "ctl.0".
    return slot >= 0 && id.substring (slotPrefix (slot).length()).startsWith ("ctl.");
}

juce::String slotMixId (int slot) { return slotPrefix (slot) + "mix"; }
juce::String slotGainId (int slot) { return slotPrefix (slot) + "gain"; }
juce::String slotStereoId (int slot) { return slotPrefix (slot) + "stereo"; }
juce::String slotLawId (int slot) { return slotPrefix (slot) + "law"; }
juce::String slotGlideId (int slot) { return slotPrefix (slot) + "glide"; }
juce::String slotTypeId (int slot) { return slotPrefix (slot) + "type"; }
juce::String slotEnabledId (int slot) { return slotPrefix (slot) + "enabled"; }
juce::String slotDriftId (int slot) { return slotPrefix (slot) + "drift"; }
juce::String lfoPrefix (int index) { return "lfo" + juce::String (index) + "."; }

int slotIndexOf (const juce::String& id)
{
    // The closing dot of the prefix keeps slot 1 from claiming "slot.10.mix", which matches no
    // slot and gives -1.
    for (int slot = 0; slot < numSlots; ++slot)
        if (id.startsWith (slotPrefix (slot)))
            return slot;
    return -1;
}

// The step of 1 makes 0 and 1 the only legal values of the range.
SnappedBool::SnappedBool (juce::ParameterID id, juce::String name, bool on)
    : juce::AudioParameterFloat (std::move (id), std::move (name),
                                 juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f, 1.0f),
                                 on ? 1.0f : 0.0f)
{
}

std::unique_ptr<SnappedBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool on)
{
    return std::make_unique<SnappedBool> (juce::ParameterID { id, 1 }, name, on);
}
} // namespace lumvar
