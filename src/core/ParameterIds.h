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
juce::String slotTypeId (int slot);
juce::String slotEnabledId (int slot);
juce::String slotDriftId (int slot);
/** "lfo" + index + ".": the prefix of one LFO's fields. */
juce::String lfoPrefix (int index);

/** The slot 0..8 whose whole prefix "slot.N." starts the identifier, or -1. */
int slotIndexOf (const juce::String& id);

constexpr int numSlots = 9;

/** The processor-wide parameters of the host-visible tree. */
namespace ids
{
inline constexpr const char* inputGain = "input_gain";
inline constexpr const char* outputGain = "output_gain";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* mixLaw = "mix_law";
inline constexpr const char* magnitude = "magnitude";

inline constexpr const char* scene = "seq.scene";
inline constexpr const char* sceneSwitch = "seq.scene_switch";

inline constexpr const char* followFilterOn = "follow.filter.on";
inline constexpr const char* followFilterHz = "follow.filter.hz";
inline constexpr const char* followFilterWidth = "follow.filter.width";
inline constexpr const char* triggerFilterOn = "trigger.filter.on";
inline constexpr const char* triggerFilterHz = "trigger.filter.hz";
inline constexpr const char* triggerFilterWidth = "trigger.filter.width";
inline constexpr const char* triggerHysteresis = "trigger.hysteresis";
inline constexpr const char* triggerHoldOff = "trigger.holdOff";

inline constexpr const char* masterDriveOn = "master.drive.on";
inline constexpr const char* masterDriveMode = "master.drive.mode";
inline constexpr const char* masterDriveAmount = "master.drive.amount";
inline constexpr const char* masterDriveTone = "master.drive.tone";
inline constexpr const char* masterDrivePosition = "master.drive.position";
inline constexpr const char* masterCompOn = "master.comp.on";
inline constexpr const char* masterCompMode = "master.comp.mode";
inline constexpr const char* masterCompAmount = "master.comp.amount";
inline constexpr const char* masterBassOn = "master.bass.on";
inline constexpr const char* masterBassFreq = "master.bass.freq";
inline constexpr const char* masterBassSolo = "master.bass.solo";
inline constexpr const char* masterMix = "master.mix";
inline constexpr const char* masterMixLaw = "master.mixlaw";
inline constexpr const char* masterRecycle = "master.recycle";
} // namespace ids

/** Every automatable switch: a 0..1 float with step 1, read as on above 0.5. */
class SnappedBool : public juce::AudioParameterFloat
{
public:
    SnappedBool (juce::ParameterID id, juce::String name, bool on);
};

std::unique_ptr<SnappedBool> makeBoolParameter (const juce::String& id, const juce::String& name, bool on);
} // namespace lumvar
