#pragma once

#include "modulation/Sequencer.h"
#include "modulation/SlotEnvelope.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** Routes, sequencer rows with their eight scenes and the 18 envelope curves, as the "ModulationState" element
    that every captured state carries. Message thread only. */

/** Builds a new "ModulationState" tree from the live routes, rows and curves; changes nothing. */
juce::ValueTree writeState (ModulationEngine& engine);

/** Replaces all routes, the rows of every scene and every curve from a "ModulationState" tree. Always starts
    from empty lists and the triangle curve, so an invalid tree leaves exactly that. Reports nothing. */
void readState (ModulationEngine& engine, const juce::ValueTree& state);

//==============================================================================
// Attribute texts, shared with the state upgrades and the envelope clipboard.

/** Four decimals when they read back exactly as the same float, else nine significant digits. */
juce::String formatNumber (float value);

/** "x:y:curve" per node, with ":type" only for non-zero shapes, joined by ";". */
juce::String nodesToString (const SlotEnvelope::CurveNode* nodes, int count);
juce::String nodesToString (const std::vector<SlotEnvelope::CurveNode>& nodes);

/** Reads at most 256 nodes, clamped to their ranges; returns how many were read. A field that is not a finite
    number reads as 0, like an empty one. */
int nodesFromString (const juce::String& text, std::array<SlotEnvelope::CurveNode, SlotEnvelope::maxNodes>& out);

/** 32 four-decimal numbers joined by ",". */
juce::String joinSteps (const std::array<float, Sequencer::maxSteps>& values);
juce::String joinFloats (const std::array<float, Sequencer::maxSteps>& values);
juce::String joinBytes (const std::array<std::uint8_t, Sequencer::maxSteps>& values);

/** All 32 values from the text, clamped to -1..1; what the text lacks, or holds as a non-finite number, is 0. */
void parseSteps (const juce::String& text, std::array<float, Sequencer::maxSteps>& steps);
/** Replaces the leading entries the property holds, unclamped; an absent property, or an entry that is not a
    finite number, changes nothing. */
void parseFloats (const juce::var& property, std::array<float, Sequencer::maxSteps>& values);
/** As parseFloats, each number truncated to a whole number kept in 8 bits. */
void parseBytes (const juce::var& property, std::array<std::uint8_t, Sequencer::maxSteps>& values);
} // namespace lumvar
