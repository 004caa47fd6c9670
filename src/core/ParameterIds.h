#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/EffectTypes.h"

namespace lumvar
{
// Identifiers are stored in saved states and presets: once used, they never change.
juce::String slotPrefix (int slot);
juce::String effectParamPrefix (int slot, EffectType type);
juce::String slotEnvelopePrefix (int slot, bool second);
juce::String slotControlId (int slot, int index);
/** True for the host-visible proxy "slot.N.ctl.K", which forwards another parameter and has no target of its own. */
bool isSlotControlId (const juce::String& id);
juce::String slotMixId (int slot);
juce::String slotGainId (int slot);
juce::String slotStereoId (int slot);
juce::String slotLawId (int slot);
juce::String slotGlideId (int slot);

/** The slot 0..8 whose whole prefix "slot.N." starts the identifier, or -1. */
int slotIndexOf (const juce::String& id);

constexpr int numSlots = 9;

/** Every automatable switch: a 0..1 float with step 1, read as on above 0.5. */
class SnappedBool : public juce::AudioParameterFloat
{
public:
    SnappedBool (juce::ParameterID id, juce::String name, bool on);
};

std::unique_ptr<SnappedBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool on);
} // namespace lumvar
