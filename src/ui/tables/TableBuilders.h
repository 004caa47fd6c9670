#pragma once

#include "ui/tables/ControlTables.h"

#include <initializer_list>
#include <span>

// The shared vocabulary of the per-type control tables and the builders behind controlEntries.
namespace lumvar::ui
{
using Entries = std::vector<ControlEntry>;

/** The filter responses a picture can draw, numbered as the glyph painter numbers them. */
namespace pass
{
enum : int { lowPass = 0, highPass = 1, bandPass = 2, bandReject = 3, twoPeaks = 4, wideBand = 5 };
}

/** A row of a plain table: only the parameter name and its caption. */
struct NamedRow
{
    const char* name;
    const char* label;
};

/** A row of a table that lists the plain entries of several types together. */
struct TypedRow
{
    EffectType type;
    const char* name;
    const char* label;
};

/** A row of a table whose every entry is `labelled` and carries its own tooltip. */
struct TippedRow
{
    const char* name;
    const char* label;
    int page;
    const char* tooltip;
};

ControlEntry plainEntry (const juce::String& prefix, const juce::String& name, const juce::String& label,
                        int page = 0);
Entries plainEntries (const juce::String& prefix, std::initializer_list<NamedRow> rows);
/** The rows of one type, in table order. */
Entries plainEntriesOf (const juce::String& prefix, EffectType type, std::span<const TypedRow> rows);
Entries tippedEntries (const juce::String& prefix, std::span<const TippedRow> rows);

/** A `labelled` entry with its tooltip; the variants add a group caption and `newRow`, or a span. */
ControlEntry entryWithTooltip (const juce::String& prefix, const juce::String& name, const juce::String& label,
                               int page, const juce::String& tooltip);
ControlEntry entryWithTooltip (const juce::String& prefix, const juce::String& name, const juce::String& label,
                               int page, const juce::String& tooltip, const juce::String& group, bool newRow);
ControlEntry entryWithTooltip (const juce::String& prefix, const juce::String& name, const juce::String& label,
                               int page, const juce::String& tooltip, int span);

/** Pictures a filter's type choices with their responses, and its slope choices with the response of whichever
    type is selected at the moment, one order step steeper per choice. */
void typeAndSlopePictures (ControlEntry& typeEntry, ControlEntry& slopeEntry, std::vector<int> passes);
/** A cut's slope choices drawn as the one response, at orders 1, 2 and 4. */
ControlEntry::Picture cutSlopePicture (int responsePass);
/** The first entry named prefix + name, else the first entry of the list (which must not be empty). */
ControlEntry& findEntry (Entries& entries, const juce::String& prefix, const juce::String& name);

// EQ
Entries eqEntries (const juce::String& prefix, bool wide);
Entries shelfBellEntries (const juce::String& prefix);
Entries toneEqEntries (const juce::String& prefix);
Entries midiCcEntries (const juce::String& prefix);

// Filter
Entries filterEntries (const juce::String& prefix);
Entries twinFilterEntries (const juce::String& prefix);
Entries notchEntries (const juce::String& prefix);
Entries dualFilterEntries (const juce::String& prefix);
Entries formantEntries (const juce::String& prefix);
Entries combEntries (const juce::String& prefix);
Entries resonatorEntries (const juce::String& prefix);

// Dynamics
Entries compEntries (const juce::String& prefix);
Entries compressEntries (const juce::String& prefix);
Entries pummelEntries (const juce::String& prefix);
Entries loudnessEntries (const juce::String& prefix);
Entries multibandEntries (const juce::String& prefix, bool wide);
Entries limiterEntries (const juce::String& prefix);
Entries clipperEntries (const juce::String& prefix);
Entries gateEntries (const juce::String& prefix);
Entries duckEntries (const juce::String& prefix);
Entries transientEntries (const juce::String& prefix);

// Utility
Entries stereoUtilityEntries (const juce::String& prefix);
Entries gainEntries (const juce::String& prefix);
Entries panKnobEntries (const juce::String& prefix);

// Distortion
Entries saturateEntries (const juce::String& prefix);
Entries valveEntries (const juce::String& prefix);
Entries distortionEntries (const juce::String& prefix);
Entries overloadEntries (const juce::String& prefix);
Entries wavefolderEntries (const juce::String& prefix);
Entries bitcrushEntries (const juce::String& prefix);
Entries tapeEntries (const juce::String& prefix);
Entries vinylEntries (const juce::String& prefix);
Entries noiseEntries (const juce::String& prefix);
Entries magneticEntries (const juce::String& prefix);

// Spectral: one table for every type of the family
Entries spectralEntries (const juce::String& prefix, EffectType type);

// Time and space
Entries delayEntries (const juce::String& prefix);
Entries twinTapEntries (const juce::String& prefix);
Entries splinterEntries (const juce::String& prefix, bool wide);
Entries plateEntries (const juce::String& prefix);
Entries echoChamberEntries (const juce::String& prefix, bool wide);
/** The types of the family whose lists are plain: dub echo, reverbs, grains, pitch and slicing. */
Entries timePlainEntries (const juce::String& prefix, EffectType type);

// Modulation
Entries chorusEntries (const juce::String& prefix);
Entries phaserEntries (const juce::String& prefix);
/** Tremolo (mode 0) and auto-pan (mode 1). */
Entries panEntries (const juce::String& prefix, int mode);
Entries doublerEntries (const juce::String& prefix);
Entries swirlEntries (const juce::String& prefix);
Entries throbEntries (const juce::String& prefix);
/** The types of the family whose lists are plain: ensemble, rotary, ring and frequency shifters, FM, vocoder,
    wobble. */
Entries modulationPlainEntries (const juce::String& prefix, EffectType type);
} // namespace lumvar::ui
