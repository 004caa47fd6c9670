#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lumvar
{
/** Upgrades a saved "LumvarState" tree written by version 5 and later to the current format, in place and
    without undo, before it is applied. Returns true when the twin-filter legacy upgrade changed the tree. */
bool migrateState (juce::ValueTree& state, int version);

namespace stateUpgrade
{
constexpr int currentVersion = 15;

// The saved tree is flat: one child per parameter with "id" and "value", whatever the child's type.
juce::ValueTree findParam (const juce::ValueTree& state, const juce::String& id);
/** The entry's value narrowed to float; the default when there is no entry or its value is not finite. */
float paramValue (const juce::ValueTree& state, const juce::String& id, float defaultValue);
void setParamValue (juce::ValueTree& state, const juce::String& id, float value);
void removeParam (juce::ValueTree& state, const juce::String& id);

/** Rounded to nearest with halves to even, after narrowing to float; limited far inside the int range. */
int rounded (float value) noexcept;

// The ladder, in the order migrateState runs it; each step edits only what its format change touched.
void dropNonFiniteValues (juce::ValueTree& state);   // every version
void bipolarToPolarity (juce::ValueTree& state);     // below 6
void delayDivisionToTime (juce::ValueTree& state);   // below 7
void envelopeRateAndGrid (juce::ValueTree& state);   // below 8
void envelopeCurvature (juce::ValueTree& state);     // below 9
void utilityGainToSlot (juce::ValueTree& state);     // below 10
void ownMixToSlotMix (juce::ValueTree& state);       // every version
} // namespace stateUpgrade
} // namespace lumvar
