/*
 * Builds the control lists of the modulation effects from constant tables. Types that need only
 * names and captions share plainRows and are picked out by type, while the doubler, swirl and
 * throb have tables with a page and a tooltip for each row. Chorus, phaser, tremolo and auto-pan
 * are put together in code, because the phaser extends the chorus list and the two pan modes share
 * their first six entries. The order of the rows is the order of the entries.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
namespace
{
using namespace pid;

// Names repeat between types, such as width for ensemble and rotary or spread for three others, so
// a row is identified by type and name together. Only the order within a type matters. A caption
// may differ from its name: the vocoder's speed is shown as "Release".
const TypedRow plainRows[] = {
    { ensemble,  "speed",       "Speed" },
    { ensemble,  "depth",       "Depth" },
    { ensemble,  "shimmer",     "Shimmer" },
    { ensemble,  "width",       "Width" },
    { rotary,    "fast",        "Fast" },
    { rotary,    "ramp",        "Ramp" },
    { rotary,    "drive",       "Drive" },
    { rotary,    "balance",     "Balance" },
    { rotary,    "width",       "Width" },
    { ringmod,   "freq",        "Freq" },
    { ringmod,   "spread",      "Spread" },
    { ringmod,   "shape",       "Shape" },
    { ringmod,   "bias",        "Bias" },
    { freqshift, "shift",       "Shift" },
    { freqshift, "spread",      "Spread" },
    { freqshift, "feedback",    "Feedback" },
    { freqshift, "delay",       "FB Delay" },
    { fm,        "rate",        "Rate" },
    { fm,        "depth",       "Depth" },
    { fm,        "spread",      "Spread" },
    { vocoder,   "pitch",       "Pitch" },
    { vocoder,   "chord",       "Chord" },
    { vocoder,   "bands",       "Bands" },
    { vocoder,   "speed",       "Release" },
    { vocoder,   "noise",       "Noise" },
    { vocoder,   "shift",       "Shift" },
    { vocoder,   "formant",     "Formant" },
    { vocoder,   "resonance",   "Reson" },
    { wobble,    "amount",      "Amount" },
    { wobble,    "balance",     "Wow/Flutter" },
    { wobble,    "wowRate",     "Wow Rate" },
    { wobble,    "flutterRate", "Flutter Rate" },
    { wobble,    "stereo",      "Stereo" },
};

// The auto-pan's second voicing, after the six entries it shares with the tremolo; captioned, not `labelled`.
struct MotionRow
{
    const char* name;
    const char* label;
    const char* tooltip;
};

// Eleven rows, appended as they stand for the auto-pan. The tooltips begin with the voicing they
// belong to, because the entries are listed whichever voicing is selected.
const MotionRow motionRows[] = {
    { "voicing",   "Voicing",   "Mode: Classic uses the selected shape; Motion adds Morph, Offset, Width, Direction and Steps" },
    { "morph",     "Morph",     "Motion: 0 jumps hard from side to side, 1 sweeps evenly" },
    { "offset",    "Offset",    "Motion: moves the middle of the sweep left or right" },
    { "width",     "Width",     "Motion: how far each way it reaches (past 100 % it stays longer at the sides)" },
    { "direction", "Direction", "Motion: back and forth, or only leftward / rightward then back in one jump" },
    { "steps",     "Steps",     "Motion: 2 or more jumps between that many positions, one per note; 0 sweeps" },
    { "length",    "Length",    "Motion: the note value times 1, 2 or 4 (2 bars: 1/1 x 2)" },
    { "input",     "Input",     "Motion: level into its analog stage (drive it for saturation)" },
    { "output",    "Output",    "Motion: level out" },
    { "analog",    "Analog",    "Motion: a soft analog stage; off: clean digital" },
    { "pattern",   "Pattern",   "Motion: follow the drawn pattern (16 points over the cycle, smoothly joined) instead of the sweep" },
};

// The number in each row is the page; all six controls sit on page 0.
const TippedRow doublerRows[] = {
    { "detune", "Detune", 0, "How far apart the two sides are in pitch: one a few cents up, the other down" },
    { "delay",  "Delay",  0, "How far behind the input each side sits (and how far its pitch sweep reaches)" },
    { "focus",  "Focus",  0, "Below this the sound stays as it is: only the higher frequencies are doubled" },
    { "style",  "Style",  0, "Three voicings: where each side sits in time and which way it shifts" },
    { "mix",    "Mix",    0, "The doubled sound against the dry" },
    { "output", "Output", 0, "Level of the doubled sound" },
};

// Nine rows on page 0 for the sweep itself and ten on page 1 for its modulation, the stereo offset
// and the levels. Rate and division are both listed, and their tooltips say which one applies with
// sync on or off.
const TippedRow swirlRows[] = {
    { "style",     "Style",       0, "The phaser: how many stages, how deep the notches, how the resonance rings" },
    { "frequency", "Frequency",   0, "Where the sweep starts (the lowest notch near here)" },
    { "resonance", "Resonance",   0, "Feedback round the stages: sharper, ringing peaks" },
    { "depth",     "Depth",       0, "How far the sweep goes up from Frequency" },
    { "shape",     "Shape",       0, "The sweep's shape over each cycle" },
    { "sync",      "Sync",        0, "The sweep locked to the song, a cycle per Division" },
    { "rate",      "Rate",        0, "How fast the sweep goes when not synced" },
    { "division",  "Division",    0, "One sweep per this note value when synced" },
    { "mix",       "Mix",         0, "The phaser against the dry sound" },
    { "freqMod",   "Freq Mod",    1, "Freq Mod: full sweep range in octaves; negative sweeps down from Frequency" },
    { "lrOffset",  "L/R Offset",  1, "The right side's sweep this many octaves above (or below) the left's" },
    { "lrReverse", "L/R Reverse", 1, "The right side sweeps down while the left goes up" },
    { "resMod",    "Res Mod",     1, "The sweep moves Resonance too, by up to this many dB (Depth sets how much)" },
    { "resModRev", "Res Mod Rev", 1, "Res Mod runs against the sweep: most at its bottom" },
    { "resOfsMod", "Res Ofs Mod", 1, "Res Mod: move the resonance stages against the frequency sweep, in octaves" },
    { "resOfsRev", "Res Ofs Rev", 1, "Res Ofs Mod runs against the sweep: most at its bottom" },
    { "analog",    "Analog",      1, "Digital, or an analog stage before the phaser with its own saturation or squeeze" },
    { "input",     "Input",       1, "Level in: drives the analog stage harder" },
    { "output",    "Output",      1, "Output: level of the processed sound" },
};

// Three pages: nine rows for the pattern, three for the style and levels, six for the dynamics.
// Width and depth here are the throb's own parameters, told apart from those of other effects by
// the prefix alone.
const TippedRow throbRows[] = {
    { "shape",     "Shape",     0, "Shape: level curve for each cycle; Custom uses the curve saved in the preset" },
    { "rhythm",    "Rhythm",    0, "One cycle per this note value" },
    { "sync",      "Sync",      0, "Locked to the song (a cycle starts on the bar); off: at Rate" },
    { "rate",      "Rate",      0, "The tempo the Rhythm counts in when not synced" },
    { "depth",     "Depth",     0, "How far the level dips" },
    { "groove",    "Groove",    0, "Every second cycle late (Swing) or early (Shuffle)" },
    { "accent",    "Accent",    0, "One cycle in eight louder than the rest (or, below 0, quieter)" },
    { "width",     "Width",     0, "The right side's cycle ahead of the left's, up to half a cycle" },
    { "feel",      "Feel",      0, "The whole pattern earlier (Rush) or later (Drag)" },
    { "style",     "Style",     1, "Style: Digital reaches silence at full Depth; analog styles add colour and a level floor" },
    { "input",     "Input",     1, "Level into the Style: drives it harder" },
    { "output",    "Output",    1, "Output: level of the processed sound" },
    { "dynMode",   "Dynamics",  2, "Envelope: scale Rate Mod and Depth Mod with input level; Gate switches them at Threshold" },
    { "threshold", "Threshold", 2, "The input level the dynamics start at" },
    { "attack",    "Attack",    2, "How fast the dynamics follow the input up" },
    { "release",   "Release",   2, "How fast they follow it down" },
    { "rateMod",   "Rate Mod",  2, "Louder input: faster (above 0) or slower (below)" },
    { "depthMod",  "Depth Mod", 2, "Above 0: deeper when loud. Below 0: shallower when loud" },
};
} // namespace

// Chorus and flanger.
Entries chorusEntries (const juce::String& prefix)
{
    // phaserEntries builds on this list, so a change here also changes the phaser. Stereo has to
    // stay last, as the phaser inserts its own controls before the final entry.
    return plainEntries (prefix, {
        { "sync",     "Sync" },
        { "division", "Division" },
        { "rate",     "Rate" },
        { "depth",    "Depth" },
        { "feedback", "Feedback" },
        { "stereo",   "Stereo" },
    });
}

Entries phaserEntries (const juce::String& prefix)
{
    auto list = chorusEntries (prefix);
    // Points at stereo, so the result runs sync, division, rate, depth, feedback, stages, center,
    // stereo. The insertion can move the vector's storage, so this iterator must not be used after
    // it.
    const auto last = list.end() - 1;
    list.insert (last, { plainEntry (prefix, "stages", "Stages"), plainEntry (prefix, "center", "Center") });
    return list;
}

// Only mode 0 is tested, so any other value gives the auto-pan list. The tremolo gets 6 + 1 = 7
// entries, the auto-pan 6 + 11 = 17.
Entries panEntries (const juce::String& prefix, int mode)
{
    // Common to both modes; a row added here appears in the tremolo and the auto-pan alike.
    auto list = plainEntries (prefix, {
        { "sync",     "Sync" },
        { "division", "Division" },
        { "rate",     "Rate" },
        { "depth",    "Depth" },
        { "shape",    "Shape" },
        { "smooth",   "Smooth" },
    });
    if (mode == 0)
    {
        // Stereo belongs to the tremolo alone; returning here keeps the motion rows out of its
        // list.
        list.push_back (plainEntry (prefix, "stereo", "Stereo"));
        return list;
    }
    for (const auto& row : motionRows)
    {
        list.push_back (plainEntry (prefix, row.name, row.label));
        // Taken as plain ASCII, unlike the echo chamber's tooltips, which go through fromUTF8. A
        // special character in motionRows would need the same conversion here.
        list.back().tooltip = row.tooltip;
    }
    return list;
}

// The tables are passed as spans, which carry the array's length, so rows can be added or removed
// without a count to update here or in the next two functions.
Entries doublerEntries (const juce::String& prefix) { return tippedEntries (prefix, doublerRows); }
Entries swirlEntries (const juce::String& prefix) { return tippedEntries (prefix, swirlRows); }
Entries throbEntries (const juce::String& prefix) { return tippedEntries (prefix, throbRows); }

// Keeps the rows of plainRows whose type matches, so ringmod gives freq, spread, shape and bias. A
// type with no row there matches nothing, so a new plain effect needs its rows added to the table.
Entries modulationPlainEntries (const juce::String& prefix, EffectType type)
{
    return plainEntriesOf (prefix, type, plainRows);
}
} // namespace lumvar::ui
