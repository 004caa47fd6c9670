#pragma once

#include "modulation/SlotEnvelope.h"
#include "processor/StateUpgrade.h"

#include <functional>
#include <utility>
#include <vector>

namespace lumvar::twinLegacy
{
/** One parameter of the old twin filter: its name after the prefix, the value a state lacking it had, and its range. */
struct Remap
{
    const char* id;
    float defaultValue;
    juce::NormalisableRange<float> range;
};

/** The old built-in modulation source: "source", its rates, follower and ADSR settings. */
const std::vector<Remap>& sourceParameters();
/** "mix", "output" and "lrOffset", now the slot's own mix, gain and stereo. */
const std::vector<Remap>& levelParameters();
/** The six modulation depths that the old global "mod" depth scaled. */
const std::vector<Remap>& depthParameters();

using CurveNode = SlotEnvelope::CurveNode;

/** A legacy source turned into slot-envelope parameter values and, for the LFO sources, a curve. */
struct EnvelopeSettings
{
    std::vector<std::pair<juce::String, float>> values;
    std::vector<CurveNode> nodes;
};

using stateUpgrade::SavedParams;

/** Upgrades the old twin-filter settings of every slot in place; true when the tree changed. */
bool migrate (SavedParams& state, int version);
bool migrate (juce::ValueTree& state, int version);

/** The value under prefix + name limited and snapped to the source table's row; 0 for a name outside it. */
float legacyValue (const SavedParams& state, const juce::String& prefix, const juce::String& name);

bool migrateLevels (SavedParams& state, int slot, bool holdsTwinFilter, bool belowVersion12);
bool migrateDepths (SavedParams& state, int slot, bool holdsTwinFilter, bool belowVersion13);

EnvelopeSettings buildEnvelopeSettings (int source, const std::function<float (const juce::String&)>& valueOf);
std::vector<CurveNode> shapeNodes (int shape);
/** The envelope rate choice for an old rhythm index 0..11. */
float rhythmRate (int index);

/** True when a saved route takes envelope index (slot * 2 + envelope) as its source. */
bool envelopeRouted (const juce::ValueTree& state, int envelopeIndex);
void writeEnvelopeNodes (juce::ValueTree& state, int envelopeIndex, const std::vector<CurveNode>& nodes);
} // namespace lumvar::twinLegacy
