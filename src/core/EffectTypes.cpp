/*
 * Turns the two kinds of stored index, effect type and note division, into text and lengths
 * through fixed tables. Lookups index the tables directly, so row order is part of the saved
 * format: moving a row changes what an existing preset means. An index out of range still gives a
 * valid result: effect types fall back to row 0, while divisions clamp to the nearest end.
 */
#include "core/EffectTypes.h"

#include <array>

namespace lumvar
{
namespace
{
struct TypeName
{
    // Becomes part of parameter identifiers through effectParamPrefix, so changing a key orphans
    // the values saved under it. The display text takes no part in those identifiers, and the two
    // may differ, as "utility" and "Stereo" do.
    const char* key;
    const char* display;
};

// Row n belongs to EffectType n, with "none" at 0, hence the size of numEffectTypes + 1. Too many
// rows fail to compile, but too few compile and leave null pointers at the end, so a new type
// needs its enum value, the count and its row here together.
constexpr std::array<TypeName, pid::numEffectTypes + 1> typeNames {{
    { "none", "Empty" },
    { "eq", "EQ" },
    { "filterclean", "Clean Filter" },
    { "filterladder", "Ladder Filter" },
    { "filterdiode", "Diode Filter" },
    { "filtersk", "Sallen-Key Filter" },
    { "comp", "Comp" },
    { "sat", "Saturate" },
    { "delay", "Delay" },
    { "reverb", "Reverb" },
    { "comb", "Comb" },
    { "chorus", "Chorus" },
    { "flanger", "Flanger" },
    { "phaser", "Phaser" },
    { "stutter", "Stutter" },
    { "granular", "Granular" },
    { "crush", "Bitcrush" },
    { "utility", "Stereo" },
    { "freqshift", "Freq Shift" },
    { "tape", "Tape" },
    { "tremolo", "Tremolo" },
    { "autopan", "Auto-pan" },
    { "ringmod", "Ring Mod" },
    { "transient", "Transient" },
    { "resonator", "Resonator" },
    { "pitch", "Pitch Shift" },
    { "shimmer", "Shimmer" },
    { "lowshelf", "Low Shelf" },
    { "bell", "Bell" },
    { "highshelf", "High Shelf" },
    { "gain", "Gain" },
    { "pan", "Pan" },
    { "compress", "Compress" },
    { "gate", "Gate" },
    { "midicc", "Midi CC" },
    { "spshift", "Shift" },
    { "mirror", "Mirror" },
    { "scatter", "Scatter" },
    { "spreverb", "Spectral Reverb" },
    { "lofi", "Lofi" },
    { "rotate", "Rotate" },
    { "bandpass", "Bandpass" },
    { "cascade", "Cascade" },
    { "spcomp", "Spectral Comp" },
    { "spread", "Spread" },
    { "twist", "Twist" },
    { "stretch", "Stretch" },
    { "smear", "Smear" },
    { "corrupt", "Corrupt" },
    { "filter101", "101 Filter" },
    { "notch", "Notch" },
    { "dualfilter", "Dual Filter" },
    { "formant", "Formant" },
    { "reflect", "Reflect" },
    { "slow", "Slow" },
    { "reverse", "Reverse" },
    { "fm", "FM" },
    { "vocoder", "Vocoder" },
    { "varispeed", "Varispeed" },
    { "multiband", "Multiband" },
    { "dubecho", "Dub Echo" },
    { "spring", "Spring Reverb" },
    { "wavefolder", "Wavefolder" },
    { "limiter", "Limiter" },
    { "clipper", "Clipper" },
    { "shuffle", "Slice Shuffle" },
    { "rotary", "Rotary" },
    { "vinyl", "Vinyl" },
    { "octaver", "Octaver" },
    { "ensemble", "Ensemble" },
    { "duck", "Duck" },
    { "echochamber", "EchoChamber" },
    { "twinfilter", "Twin Filter" },
    { "overload", "Overload" },
    { "distortion", "Distortion" },
    { "loudness", "Loudness" },
    { "noise", "Noise" },
    { "magnetic", "Magnetic" },
    { "wobble", "Wobble" },
    { "toneeq", "Tone EQ" },
    { "pummel", "Pummel" },
    { "plate", "Plate" },
    { "throb", "Throb" },
    { "swirl", "Swirl" },
    { "twintap", "Twin Tap" },
    { "splinter", "Splinter" },
    { "doubler", "Doubler" },
    { "valve", "Valve" },
}};

} // namespace

const char* effectKey (int type) noexcept
{
    // The test comes before the index, so a negative or too large type never reaches the array.
    return isEffectType (type) ? typeNames[(size_t) type].key : typeNames[0].key;
}

const char* effectDisplayName (int type) noexcept
{
    return isEffectType (type) ? typeNames[(size_t) type].display : typeNames[0].display;
}

// Beats are quarter notes: a triplet is two thirds of the plain length and a dotted note one and a
// half times it, so 1/8 is 0.5, 1/8T is 0.333 and 1/8D is 0.75. Index 3 (1/16D, 0.375) is longer
// than index 4 (1/8T, 0.333), so don't search this table as if it were sorted.
const NoteDivision noteDivisions[numNoteDivisions] = {
    { "1/32", 0.125f },
    { "1/16T", 1.0f / 6.0f },
    { "1/16", 0.25f },
    { "1/16D", 0.375f },
    { "1/8T", 1.0f / 3.0f },
    { "1/8", 0.5f },
    { "1/8D", 0.75f },
    { "1/4T", 2.0f / 3.0f },
    { "1/4", 1.0f },
    { "1/4D", 1.5f },
    { "1/2T", 4.0f / 3.0f },
    { "1/2", 2.0f },
    { "1/2D", 3.0f },
    { "1/1", 4.0f },
};

juce::String divisionName (int index)
{
    // Index -1 gives "1/32" and index 20 gives "1/1", the last row.
    return noteDivisions[juce::jlimit (0, numNoteDivisions - 1, index)].name;
}

float divisionBeats (int index) noexcept
{
    return noteDivisions[juce::jlimit (0, numNoteDivisions - 1, index)].beats;
}
} // namespace lumvar
