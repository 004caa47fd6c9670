/*
 * Builds the entry lists for the time-based effects: which parameters get a control, in what
 * order, under what caption and, for some, with what tooltip, page and row break. The data sits in
 * constant tables and the functions turn them into entries for a given parameter prefix. Simple
 * effects share one table keyed by effect type, while four others have a builder of their own
 * because they need tooltips, pages, row breaks or pictures. Some builders make the list first and
 * then look entries up by name to add what the table could not hold. Nothing here keeps state
 * between calls.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
namespace
{
using namespace pid;

// One table serves many effects, so the type in the first column is part of the key: a name alone
// is not unique. The caption belongs to the row and not to the name, so "division" reads
// "Division" for dubecho, "Slice" for stutter and "Length" for reverse. The type constants come in
// through the using directive for pid above.
const TypedRow plainRows[] = {
    { dubecho,   "time",      "Time" },
    { dubecho,   "sync",      "Sync" },
    { dubecho,   "division",  "Division" },
    { dubecho,   "feedback",  "Feedback" },
    { dubecho,   "lowCut",    "Low Cut" },
    { dubecho,   "highCut",   "High Cut" },
    { dubecho,   "drive",     "Drive" },
    { dubecho,   "wow",       "Wow" },
    { dubecho,   "pingpong",  "Ping-Pong" },
    { dubecho,   "freeze",    "Freeze" },
    { dubecho,   "duck",      "Duck" },
    { reverb,    "size",      "Size" },
    { reverb,    "decay",     "Decay" },
    { reverb,    "damping",   "Damping" },
    { reverb,    "preDelay",  "Pre-Delay" },
    { spring,    "decay",     "Decay" },
    { spring,    "tone",      "Tone" },
    { spring,    "drip",      "Drip" },
    { spring,    "length",    "Length" },
    { spring,    "width",     "Width" },
    { reflect,   "size",      "Size" },
    { reflect,   "damping",   "Damping" },
    { reflect,   "width",     "Width" },
    { shimmer,   "size",      "Size" },
    { shimmer,   "decay",     "Decay" },
    { shimmer,   "damping",   "Damping" },
    { shimmer,   "shimmer",   "Shimmer" },
    { shimmer,   "pitch",     "Pitch" },
    { granular,  "size",      "Size" },
    { granular,  "density",   "Density" },
    { granular,  "delay",     "Delay" },
    { granular,  "spray",     "Spray" },
    { granular,  "pitch",     "Pitch" },
    { granular,  "pitchRand", "Pitch Rnd" },
    { granular,  "reverse",   "Reverse" },
    { granular,  "width",     "Width" },
    { granular,  "feedback",  "Feedback" },
    { granular,  "freeze",    "Freeze" },
    { pitch,     "pitch",     "Pitch" },
    { pitch,     "fine",      "Fine" },
    { pitch,     "spread",    "Spread" },
    { pitch,     "window",    "Window" },
    { pitch,     "feedback",  "Feedback" },
    { octaver,   "sub",       "Sub" },
    { octaver,   "sub2",      "Sub 2" },
    { octaver,   "up",        "Up" },
    { octaver,   "interval",  "Interval" },
    { octaver,   "voice",     "Voice" },
    { octaver,   "tone",      "Tone" },
    { octaver,   "dry",       "Dry" },
    { stutter,   "repeat",    "Repeat" },
    { stutter,   "division",  "Slice" },
    { stutter,   "every",     "Every" },
    { stutter,   "gate",      "Gate" },
    { stutter,   "fade",      "Fade" },
    { stutter,   "pitch",     "Pitch/Rep" },
    { stutter,   "reverse",   "Reverse" },
    { stutter,   "free",      "Free" },
    { stutter,   "freq",      "Freq" },
    { shuffle,   "division",  "Division" },
    { shuffle,   "length",    "Length" },
    { shuffle,   "chance",    "Chance" },
    { shuffle,   "reverse",   "Reverse" },
    { shuffle,   "seed",      "Seed" },
    { reverse,   "division",  "Length" },
    { reverse,   "feedback",  "Feedback" },
    { slow,      "speed",     "Speed" },
    { slow,      "length",    "Length" },
    { slow,      "ramp",      "Ramp" },
    { varispeed, "speed",     "Speed" },
    { varispeed, "inertia",   "Inertia" },
};

// The columns are parameter name, caption, page and tooltip. Captions repeat: timeA and beatsA are
// both "Time A", as timeB and beatsB are both "Time B", so only the name tells such entries apart.
// The names must match the parameters' own, while a caption can change freely.
const TippedRow twinTapRows[] = {
    { "unitA",     "A Beats",    0, "Tap A's time in beats of the song, or in ms" },
    { "timeA",     "Time A",     0, "Time A: delay time of tap A" },
    { "beatsA",    "Time A",     0, "Tap A's delay, in beats" },
    { "unitB",     "B Beats",    0, "Tap B's time in beats of the song, or in ms" },
    { "timeB",     "Time B",     0, "Time B: delay time of tap B" },
    { "beatsB",    "Time B",     0, "Tap B's delay, in beats" },
    { "link",      "Link",       0, "Tap A plays at tap B's time" },
    { "adjust",    "Adjust",     0, "Shortens both times, down to half" },
    { "multiply",  "Multiply",   0, "Memory: each step doubles delay time and halves bandwidth, up to 8x longer" },
    { "algorithm", "Algorithm",  0, "Mode: choose how taps A and B feed back into themselves and each other" },
    { "freeze",    "Freeze",     0, "Holds what's in the loop and shuts the input out" },
    { "inLevel",   "In",         1, "Level into the delay (it limits when pushed)" },
    { "autoGain",  "Auto Gain",  1, "Takes a third of In's boost back off the echoes" },
    { "fbA",       "Feedback A", 1, "How much of tap A comes round again (over 100 % it builds up into the limit)" },
    { "fbB",       "Feedback B", 1, "How much of tap B comes round again" },
    { "outA",      "Output A",   1, "Output A: level of delay tap A" },
    { "outB",      "Output B",   1, "Output B: level of delay tap B" },
    { "panA",      "Pan A",      1, "Where tap A sits" },
    { "panB",      "Pan B",      1, "Where tap B sits" },
    { "flipA",     "Flip A",     1, "Tap A's echoes upside down (against B and the dry sound)" },
    { "flipB",     "Flip B",     1, "Tap B's echoes upside down (against A and the dry sound)" },
    { "rolloff",   "Rolloff",    2, "The cuts in the feedback loop (each repeat further cut) or on the output only" },
    { "lowCut",    "Low Cut",    2, "Thins the echoes" },
    { "highCut",   "High Cut",   2, "Darkens the echoes" },
    { "depth",     "VCO Depth",  2, "How far the VCO sweeps the memory's clock: chorus to warble" },
    { "rate",      "VCO Rate",   2, "How fast it sweeps" },
    { "shape",     "VCO Shape",  2, "The sweep's shape" },
    { "vcoA",      "VCO A",      2, "How much of the sweep tap A gets" },
    { "vcoB",      "VCO B",      2, "How much of the sweep tap B gets" },
    { "phaseA",    "Invert A",   2, "Tap A's sweep upside down" },
    { "phaseB",    "Invert B",   2, "Tap B's sweep upside down" },
};

// These eight stand on page 0 and come first in both the narrow and the wide layout. What differs
// between the two layouts is kept in the tables below, so a change here shows in both.
const TippedRow splinterFirstPage[] = {
    { "pitch",     "Pitch",     0, "Each splice played this many cents higher or lower (the echoes climb with each repeat)" },
    { "splice",    "Splice",    0, "How long a piece each splice is: short for a shimmer, long for whole phrases" },
    { "delay",     "Delay",     0, "How far back the splices are taken from" },
    { "recycle",   "Recycle",   0, "How much of the splices come round again (pitch and direction add up each time)" },
    { "reverse",   "Reverse",   0, "Each splice played backwards" },
    { "sync",      "Sync",      0, "Splice and Delay in note values of the song" },
    { "threshold", "Threshold", 0, "The input level the gate / duck works against" },
    { "gateDuck",  "Gate/Duck", 0, "Gate: negative closes splices below Threshold; positive ducks them above it" },
};

// A second-page control with what either layout needs. The narrow one uses every field; the wide
// one takes the name, label and tooltip and leaves out the group and the row break.
struct SplinterRow
{
    // Also the key by which splinterWideOrder finds the row, so a renamed parameter has to be
    // changed in both tables.
    const char* name;
    // Short, because in the narrow layout the group caption above the column completes it. The
    // wide layout has no such captions and lengthens some labels in splinterEntries.
    const char* label;
    // Filled in for the first five rows only, one for each column. The later rows leave it empty,
    // as they stand below a column that already has its caption.
    const char* group;
    const char* tooltip;
    // True on the entry that begins a row: pitchOfs, spliceOfs and delayOfs. Moving an entry
    // across one of these changes the row lengths and so puts the entries after it under other
    // captions.
    bool newRow;   // narrow layout
};

// In the narrow grid's order: rows of five, four and four, the captions over the first row's columns.
const SplinterRow splinterSecondPage[] = {
    { "pitchOfs",  "Pitch",     "Sides apart", "The sides' pitches apart: left half this lower, right half this higher", true },
    { "fbMode",    "Feedback",  "Repeats",     "Mode: blend repeats in Mixed, keep sides separate in Dual, or alternate in Ping-Pong", false },
    { "duckMode",  "Acts on",   "Gate / Duck", "Where the gate / duck acts: on what you hear, on what comes round again, or both", false },
    { "input",     "Input",     "Level",       "Level into the splices (it drives the Analog stage harder)", false },
    { "smoothing", "Smoothing", "Splices",     "How long each splice crossfades into the next: long ones smear", false },
    { "spliceOfs", "Splice",    "",            "The right side's splices shorter by this much", true },
    { "lowCut",    "Low Cut",   "",            "Thins the splices (each repeat further)", false },
    { "attack",    "Attack",    "",            "How fast the gate / duck moves once the input crosses Threshold upward", false },
    { "analog",    "Analog",    "",            "A soft analog stage before the memory; off: clean digital", false },
    { "delayOfs",  "Delay",     "",            "The right side's delay shorter by this much", true },
    { "highCut",   "High Cut",  "",            "Darkens the splices (each repeat further)", false },
    { "release",   "Release",   "",            "How fast it moves back", false },
    { "output",    "Output",    "",            "Level of the splices", false },
};

// Names the same thirteen controls as splinterSecondPage in another order. A name left out here is
// missing from the wide layout without any error, and a misspelt one matches no row and adds
// nothing.
const char* const splinterWideOrder[] = { "pitchOfs", "spliceOfs", "delayOfs", "smoothing", "lowCut",  "highCut",
                                          "fbMode",   "duckMode",  "attack",   "release",   "input",   "output",
                                          "analog" };
} // namespace

// Starts from plain name and caption pairs and then patches single entries, since only two of the
// six get a tooltip here and one a row break.
Entries delayEntries (const juce::String& prefix)
{
    auto list = plainEntries (prefix, {
        { "sync",     "Sync" },
        { "feedback", "Feedback" },
        { "toneOn",   "Tone On" },
        { "time",     "Time" },
        { "lowpass",  "LPF" },
        { "tone",     "Tone" },
    });
    // The lookup takes the prefix as well as the bare name, and it must name an entry in the list
    // just built. The assignment goes through to that entry in the list, so no copy has to be put
    // back.
    findEntry (list, prefix, "toneOn").tooltip = "Tone On: enable tone filtering in the delay";
    // Splits the six into two rows of three: sync, feedback and toneOn, then time, lowpass and
    // tone. Putting an entry in front of "time" would make the first row longer.
    findEntry (list, prefix, "time").newRow = true;
    findEntry (list, prefix, "tone").tooltip = "Tone: brighten or darken the repeats";
    return list;
}

// The table already holds the tooltips and pages, so nothing is patched afterwards as it is in
// delayEntries.
Entries twinTapEntries (const juce::String& prefix) { return tippedEntries (prefix, twinTapRows); }

// Both layouts hold the same controls. They differ in the second page's order and captions, and in
// whether it has groups and row breaks.
Entries splinterEntries (const juce::String& prefix, bool wide)
{
    auto list = tippedEntries (prefix, splinterFirstPage);
    if (! wide)
    {
        // The table is written in the narrow grid's order, so it is copied straight through, with
        // every entry on page 1.
        for (const auto& row : splinterSecondPage)
            list.push_back (entryWithTooltip (prefix, row.name, row.label, 1, row.tooltip, row.group, row.newRow));
        return list;
    }

    // The order list drives the outer loop, so the result follows it and not the table. Searching
    // all thirteen rows for each of thirteen names makes 169 short comparisons per call. Taking
    // the name as a juce::String makes the test below compare text; two plain char pointers would
    // compare addresses.
    for (const juce::String name : splinterWideOrder)
        for (const auto& row : splinterSecondPage)
        {
            if (name != row.name)
                continue;
            // Replaces what the group captions say in the narrow layout. The pitchOfs label
            // "Pitch" becomes "Pitch Ofs", which also keeps it apart from "Pitch" on the first
            // page. "Acts on" means little without "Gate / Duck" above it, so duckMode reads
            // "Ducking". The others, such as fbMode with "Feedback", keep their label.
            const auto label = name.endsWith ("Ofs") ? juce::String (row.label) + " Ofs"
                             : name == "duckMode"    ? juce::String ("Ducking")
                                                     : juce::String (row.label);
            // Group and row break are left at their defaults, so the narrow grid's breaks do not
            // carry over into this order.
            list.push_back (entryWithTooltip (prefix, name, label, 1, row.tooltip));
        }
    return list;
}

// Spreads the plate's controls over three pages: the main ones on page 0, cuts and EQ on page 1,
// and width, pan and gate on page 2.
Entries plateEntries (const juce::String& prefix)
{
    // The rows below are filled in by position, so the order of these fields must match the order
    // of the columns.
    struct Row
    {
        const char* name;
        const char* label;
        int page;
        // Set on eq1Gain and eq2Gain, which divides page 1 into the four cut controls, band 1 with
        // the EQ switch, and band 2.
        bool newRow;
        const char* group;
        const char* tooltip;
    };
    // Two entries share the caption "Slope", so the lookups after the loop go by name. Static, so
    // the table is not built again on each call.
    static const Row rows[] = {
        { "plate",       "Plate",       0, false, "",     "Which plate: five, each with its own decay across the range, colour and onset" },
        { "electronics", "Electronics", 0, false, "",     "Input: Tube adds saturation, Solid levels peaks, Clean leaves the plate input clean" },
        { "decay",       "Decay",       0, false, "",     "How long the plate rings. The top setting is Infinite: the lows and mids hold" },
        { "preDelay",    "Pre-Delay",   0, false, "",     "A gap before the plate, up to 250 ms" },
        { "modulation",  "Modulation",  0, false, "",     "A slow wander in the plate, for a less static tail" },
        { "drive",       "Drive",       0, false, "",     "How hard the input drives the Electronics (Clean: just a little level)" },
        { "level",       "Level",       0, false, "",     "The plate's level, after the Electronics and the plate" },
        { "lowCut",      "Low Cut",     1, false, "Cuts", "Takes the low end out of the plate" },
        { "lowSlope",    "Slope",       1, false, "Cuts", "The Low Cut's slope, in dB per octave" },
        { "highCut",     "High Cut",    1, false, "Cuts", "Takes the top off the plate" },
        { "highSlope",   "Slope",       1, false, "Cuts", "The High Cut's slope, in dB per octave" },
        { "eq1Gain",     "Gain 1",      1, true,  "EQ",   "Band 1's boost or cut" },
        { "eq1Freq",     "Freq 1",      1, false, "EQ",   "Band 1's frequency" },
        { "eq1Q",        "Q 1",         1, false, "EQ",   "Band 1's width: higher is narrower" },
        { "eq",          "EQ",          1, false, "EQ",   "The two EQ bands on the plate" },
        { "eq2Gain",     "Gain 2",      1, true,  "",     "Band 2's boost or cut" },
        { "eq2Freq",     "Freq 2",      1, false, "",     "Band 2's frequency" },
        { "eq2Q",        "Q 2",         1, false, "",     "Band 2's width: higher is narrower" },
        { "width",       "Width",       2, false, "",     "The plate's stereo width: 0 is mono" },
        { "pan",         "Pan",         2, false, "",     "Pans one plate toward the centre: the right one (R) or the left (L); the other stays put" },
        { "gate",        "Gate",        2, false, "",     "Gate: pull down the tail as input falls below this level; fully up disables it" },
        { "gateDepth",   "Gate Depth",  2, false, "",     "How far the gate pulls the tail down" },
    };

    // The list is complete before the two slope entries get their pictures, since findEntry can
    // only find what has been added.
    Entries list;
    for (const auto& row : rows)
        list.push_back (entryWithTooltip (prefix, row.name, row.label, row.page, row.tooltip, row.group, row.newRow));
    // A low cut is a high-pass, a high cut a low-pass.
    findEntry (list, prefix, "lowSlope").picture = cutSlopePicture (pass::highPass);
    findEntry (list, prefix, "highSlope").picture = cutSlopePicture (pass::lowPass);
    return list;
}

// Hands over the whole table along with the type that selects the rows. The delay, twin tap,
// splinter and plate controls have no rows in it and come from their own functions above.
Entries timePlainEntries (const juce::String& prefix, EffectType type)
{
    return plainEntriesOf (prefix, type, plainRows);
}
} // namespace lumvar::ui
