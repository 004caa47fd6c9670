/*
 * Turns the echo chamber's stored control values into what people read and what the sound code
 * needs: texts, gains, frequencies, tap tables and a tone curve. The row table ties each control
 * to a range, a default and a text function, and those functions go through the same conversions
 * that the other methods use, so a displayed value follows its conversion. Curves without a simple
 * formula are kept as point tables and read by linear interpolation. The rhythm calculation is the
 * longest path: it settles how many taps fit, then their levels, times, accents and pan, and
 * returns them by value. Nothing here holds changing state; the name lists are built once, on
 * first use.
 */
#include "effects/echo/EchoChamberModel.h"

#include "core/ParameterRows.h"
#include "effects/echo/EchoChamberDesign.h"
#include "effects/echo/EchoStyles.h"

#include <cmath>

namespace lumvar
{
// Lengths are in quarter-note beats: 1/64 is 0.0625, its triplet two thirds of that (1/24) and its
// dotted form one and a half times (0.09375). divisionRow places these after the common divisions,
// so a stored index depends on their order.
const NoteDivision echoExtraDivisions[numEchoExtraDivisions] = {
    { "1/64T", 1.0f / 24.0f },
    { "1/64", 0.0625f },
    { "1/64D", 0.09375f },
    { "1/32T", 1.0f / 12.0f },
    { "1/32D", 0.1875f },
};

namespace
{
using namespace params;
using Self = EchoChamberModel;
using P = EchoChamberModel::Control;

juce::String fixed (float value, int places) { return juce::String (value, places); }
// Halves go to even, as everywhere in these texts.
juce::String whole (float value) { return juce::String (juce::roundToInt (value)); }

// ---- texts of the main controls

juce::String msText (float v, int) { return (v < 100.0f ? fixed (v, 1) : juce::String (v)) + " ms"; }

juce::String sideText (float v, int)
{
    // Rounding comes before the test for zero, so a knob a hair off centre reads "C" and never "0
    // L". A knob at 0.25 gives -50, shown as "50 L".
    const auto r = juce::roundToInt ((v - 0.5f) * 200.0f);
    if (r == 0)
        return "C";
    return juce::String (std::abs (r)) + (r < 0 ? " L" : " R");
}

juce::String lowCutText (float v, int) { return v < 0.12f ? "Off" : whole (v * 100.0f) + " %"; }
juce::String highCutText (float v, int) { return v < 0.005f ? "Off" : whole (v * 100.0f) + " %"; }
// Half the knob's travel is 25 %, so the text runs from -25 % to 25 %.
juce::String grooveText (float v, int) { return whole ((v - 0.5f) * 50.0f) + " %"; }

// Percent of a sixteenth note, the unit feelSeconds works in: 0.75 reads "+50 % 16th" and delays
// by half a sixteenth. A negative number brings its own sign, and zero gets none.
juce::String feelText (float v, int)
{
    const auto r = juce::roundToInt ((v - 0.5f) * 200.0f);
    return (r > 0 ? "+" : "") + juce::String (r) + " % 16th";
}

juce::String widthText (float v, int) { return whole (Self::widthAmount (v) * 100.0f) + " %"; }

// Names the favoured side and a strength of up to 20 dB at either end; 0.75 reads "Even 10 dB".
// The number is for display only: computeRhythm derives its accent gains from the knob with slopes
// of its own.
juce::String accentText (float v, int)
{
    const auto a = std::abs (v - 0.5f);
    if (a < 0.005f)
        return "Even";
    return (v < 0.5f ? "Odd " : "Even ") + whole (a * 40.0f) + " dB";
}

juce::String fbMixText (float v, int) { return v < 0.005f ? "Self" : whole (v * 100.0f) + " % Cross"; }
juce::String repeatsText (float v, int) { return whole (v); }

// The words match the sign of the bunching in computeRhythm: below the centre the taps crowd
// towards the end of the pattern, above it towards the start. 0.25 reads "Late 50 %".
juce::String warpText (float v, int)
{
    const auto r = juce::roundToInt ((v - 0.5f) * 200.0f);
    if (r == 0)
        return "Even";
    return r < 0 ? "Late " + juce::String (-r) + " %" : "Early " + juce::String (r) + " %";
}

// A negative value is a marker, not a time: computeRhythm then uses its built-in shift of 9.75 ms.
// Zero is a real setting and means no shift.
juce::String primeShiftText (float v, int) { return v < 0.0f ? "Law" : fixed (v, 2) + " ms"; }

// ---- texts of the advanced controls

juce::String lowFreqText (float v, int) { return Self::frequencyText (Self::lowBandHz (v)); }
juce::String midFreqText (float v, int) { return Self::frequencyText (Self::midBandHz (v)); }
juce::String highFreqText (float v, int) { return Self::frequencyText (Self::highBandHz (v)); }
// The low band's texts go through bandGainDb, which has a floor over the knob's lowest part; the
// mid and high bands use plainGainDb. toneResponseDb makes the same split, and the two must agree
// for the text to be true.
juce::String lowBandText (float v, int m) { return Self::decibelText (Self::bandGainDb (v), m); }
juce::String plainBandText (float v, int m) { return Self::decibelText (Self::plainGainDb (v), m); }

juce::String midResText (float v, int) { return "Q " + fixed (Self::midBandQ (v), 2); }

juce::String diffSizeText (float v, int) { return fixed (v * 50.0f, 1); }

juce::String wobDepthText (float v, int)
{
    // Exponential, ending at 1200 cents (one octave) for a full knob; halfway gives about 12
    // cents. The formula never reaches zero by itself, so knobs below 0.01 are set to 0 and read
    // "Off".
    const auto cents = v < 0.01f ? 0.0f : std::exp ((v - 1.0f) * 9.2f) * 1200.0f;
    if (cents <= 0.0f)
        return "Off";
    return (cents < 10.0f ? fixed (cents, 1) : juce::String (cents)) + " ct";
}

juce::String wobRateText (float v, int)
{
    // Spans 0.01 Hz to 50 Hz with equal ratios for equal knob steps; the default of 0.54 gives
    // about 0.99 Hz.
    const auto hz = std::pow (5000.0f, v) * 0.01f;
    return fixed (hz, hz < 1.0f ? 2 : 1) + " Hz";
}

// One knob holds two settings: from the centre up it is an angle of 0 to 180 degrees, below the
// centre a drift that grows to 100 % at zero. The degree sign is given as UTF-8 bytes and needs
// the explicit wrapper, as a plain char literal is taken as ASCII.
juce::String wobSyncText (float v, int)
{
    if (v >= 0.5f)
        return whole ((v - 0.5f) * 360.0f) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    return "Drift " + whole ((0.5f - v) * 200.0f) + " %";
}

// The centre is 0 dB and the ends are -24 and +24 dB.
juce::String saturationText (float v, int m) { return Self::decibelText ((v - 0.5f) * 48.0f, m); }
juce::String frequencyRowText (float v, int) { return Self::frequencyText (v); }

juce::String slopeText (float v, int)
{
    // The control holds a filter order, each order adding 6 dB per octave, so 4 reads "24 dB/oct".
    const auto order = juce::roundToInt (v);
    return order == 0 ? "Off" : juce::String (order * 6) + " dB/oct";
}

juce::String makeupRateText (float v, int) { return fixed (v, 2) + " dB/dB"; }
// Zero stands for "no Q of its own" here and in loopQText, so it shows as a word instead of a
// number.
juce::String bandQText (float v, int) { return v <= 0.0f ? "Butterworth" : "Q " + fixed (v, 2); }
juce::String loopQText (float v, int) { return v <= 0.0f ? "Same" : "Q " + fixed (v, 2); }

// ---- choice lists

const juce::StringArray& modeChoices()
{
    static const juce::StringArray names { "Single", "Dual", "Ping-Pong", "Rhythm" };
    return names;
}

const juce::StringArray& divisionChoices()
{
    // Built from divisionRow itself, so that a choice's index and the row it names cannot drift
    // apart.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (int i = 0; i < Self::numDivisionRows; ++i)
            s.add (Self::divisionRow (i).name);
        return s;
    }();
    return names;
}

const juce::StringArray& rhythmShapeChoices()
{
    // The order is fixed by computeRhythm: 0 is a straight decay, 1 picks the nonlin tables, and 2
    // to 4 pick rows 0 to 2 of shapeCurves.
    static const juce::StringArray names { "Decay", "Nonlin", "Fade", "Swell", "Reverse" };
    return names;
}

const juce::StringArray& lengthBeatsChoices()
{
    // computeRhythm takes the index plus one as the number of beats.
    static const juce::StringArray names { "1 beat", "2 beats", "3 beats", "4 beats" };
    return names;
}

const juce::StringArray& panShapeChoices()
{
    // The positions are the case numbers of the pan switch in computeRhythm, which also treats 1
    // to 6 as panned; reordering the names would change the sound of stored settings.
    static const juce::StringArray names { "Center", "Pan", "Sweep R", "Sweep L", "Alt 3", "Alt 2", "Alt 1", "Double" };
    return names;
}

const juce::StringArray& wobShapeChoices()
{
    static const juce::StringArray names { "Walk", "S/H", "Sine", "Square" };
    return names;
}

const juce::StringArray& satTypeChoices()
{
    static const juce::StringArray names { "Soft Lim", "Warm Lim", "Brt Lim", "Warm",    "Tape 2",  "Amp 1",
                                           "Dirt",     "Custom",   "Pump",    "Tape 1",  "Clean",   "Limit 2",
                                           "Limit 1",  "Fuzz 2",   "Fuzz 1",  "Amp 2" };
    return names;
}

const juce::StringArray& styleChoices()
{
    // Follows the order of echoStyles, which styleValue indexes with the same number.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& style : echoStyles)
            s.add (style.name);
        return s;
    }();
    return names;
}

constexpr LengthText percent = Self::percentText;
constexpr LengthText decibel = Self::decibelText;



// The saved-state order; the first 24 rows are the slot's host-visible controls.
const Row echoChamberRows[] = {
    //       id               name                     start     end      interval skew  default
    choice  ("mode",          "Mode",                  modeChoices, Self::single),
    toggle  ("sync",          "Sync",                  false),
    number  ("time",          "Time",                    0.0f, 5000.0f,  0.01f,  0.3f,  375.0f, msText),
    choice  ("division",      "Note",                  divisionChoices, 6),
    number  ("time2",         "Time 2",                  0.0f, 5000.0f,  0.01f,  0.3f,  250.0f, msText),
    choice  ("division2",     "Note 2",                divisionChoices, 5),
    knob    ("feedback",      "Feedback",                                                  0.35f, percent),
    number  ("input",         "Input",                 -24.0f,   24.0f,  0.01f,  1.0f,    0.0f, decibel),
    number  ("output",        "Output",                -24.0f,   24.0f,  0.01f,  1.0f,    0.0f, decibel),
    knob    ("saturation",    "Saturation",                                                0.0f,  percent),
    knob    ("lowCut",        "Low Cut",                                                   0.0f,  lowCutText),
    knob    ("highCut",       "High Cut",                                                  0.0f,  highCutText),
    knob    ("groove",        "Groove",                                                    0.5f,  grooveText),
    knob    ("feel",          "Feel",                                                      0.5f,  feelText),
    knob    ("width",         "Width",                                                     0.75f, widthText),
    number  ("offset",        "L/R Offset",              0.0f,   25.0f,  0.01f,  1.0f,    0.0f, msText),
    toggle  ("enabled",       "On",                    true),
    knob    ("accent",        "Accent",                                                    0.5f,  accentText),
    knob    ("accent2",       "Accent 2",                                                  0.5f,  accentText),
    knob    ("balance",       "Balance",                                                   0.5f,  sideText),
    knob    ("fbMix",         "FB Mix",                                                    0.0f,  fbMixText),
    knob    ("fbBal",         "FB Balance",                                                0.5f,  sideText),
    choice  ("rhythmShape",   "Rhythm Shape",          rhythmShapeChoices, 0),
    knob    ("shapeAmount",   "Shape",                                                     0.5f,  percent),
    number  ("repeats",       "Repeats",                 1.0f,   16.0f,  1.0f,   1.0f,    8.0f, repeatsText),
    number  ("rhythmLength",  "Length",                  1.0f, 5000.0f,  0.01f,  0.3f, 1000.0f, msText),
    choice  ("lengthBeats",   "Length (Sync)",         lengthBeatsChoices, 1),
    choice  ("panShape",      "Pan Shape",             panShapeChoices, 0),
    knob    ("warp",          "Warp",                                                      0.5f,  warpText),
    toggle  ("prime",         "Prime Numbers",         false),

    // Advanced: what a style sets.
    knob    ("lowFreq",       "Low Freq",                                                  0.36f, lowFreqText),
    knob    ("lowGain",       "Low Gain",                                                  0.0f,  lowBandText),
    knob    ("lowDecay",      "Low Decay",                                                 0.0f,  lowBandText),
    knob    ("midFreq",       "Mid Freq",                                                  0.16f, midFreqText),
    knob    ("midRes",        "Mid Res",                                                   0.5f,  midResText),
    knob    ("midGain",       "Mid Gain",                                                  0.5f,  plainBandText),
    knob    ("midDecay",      "Mid Decay",                                                 0.58f, plainBandText),
    knob    ("highFreq",      "High Freq",                                                 0.44f, highFreqText),
    knob    ("highGain",      "High Gain",                                                 0.5f,  plainBandText),
    knob    ("highDecay",     "High Decay",                                                0.48f, plainBandText),
    knob    ("diffAmount",    "Diffusion",                                                 0.0f,  percent),
    knob    ("diffSize",      "Diff Size",                                                 0.0f,  diffSizeText),
    toggle  ("diffLoop",      "Diffusion In Loop",     false),
    knob    ("wobDepth",      "Wobble Depth",                                              0.0f,  wobDepthText),
    knob    ("wobRate",       "Wobble Rate",                                               0.54f, wobRateText),
    knob    ("wobSync",       "Wobble Sync",                                               0.5f,  wobSyncText),
    choice  ("wobShape",      "Wobble Shape",          wobShapeChoices, 0),
    toggle  ("wobFB",         "Wobble Repeats",        false),
    toggle  ("wobOut",        "Wobble Output",         false),
    knob    ("decaySat",      "Decay Sat",                                                 0.5f,  saturationText),
    knob    ("outSat",        "Out Sat",                                                   0.5f,  saturationText),
    choice  ("satType",       "Sat Type",              satTypeChoices, 7),
    number  ("hcFreq",        "High Cut Freq",         100.0f, 20000.0f, 0.1f,   0.3f, 2492.1f, frequencyRowText),
    number  ("hcDepth",       "High Cut Depth",        -60.0f,     0.0f, 0.1f,   1.0f,  -18.0f, decibel),
    number  ("lcFreq",        "Low Cut Freq",           20.0f,  5000.0f, 0.1f,   0.3f, 1188.5f, frequencyRowText),
    number  ("lcDepth",       "Low Cut Depth",         -60.0f,     0.0f, 0.1f,   1.0f,  -44.6f, decibel),
    number  ("bandLow",       "Band Low",               10.0f,  5000.0f, 0.1f,   0.3f,   20.0f, frequencyRowText),
    number  ("bandLowOrder",  "Band Low Order",          0.0f,     6.0f, 1.0f,   1.0f,    0.0f, slopeText),
    number  ("bandHigh",      "Band High",             500.0f, 24000.0f, 0.1f,   0.3f, 20000.0f, frequencyRowText),
    number  ("bandHighOrder", "Band High Order",         0.0f,     6.0f, 1.0f,   1.0f,    0.0f, slopeText),
    number  ("bandTrim",      "Band Trim",             -30.0f,    30.0f, 0.1f,   1.0f,    0.0f, decibel),
    number  ("mkShift",       "Makeup Shift",          -30.0f,    30.0f, 0.1f,   1.0f,    0.0f, decibel),
    number  ("mkRate",        "Makeup Rate",             0.1f,     3.0f, 0.01f,  1.0f,    0.73f, makeupRateText),
    number  ("mkMax",         "Makeup Max",            -20.0f,    20.0f, 0.1f,   1.0f,    0.0f, decibel),
    number  ("bandLowQ",      "Band Low Q",              0.0f,    12.0f, 0.01f,  1.0f,    0.0f, bandQText),
    number  ("bandHighQ",     "Band High Q",             0.0f,    12.0f, 0.01f,  1.0f,    0.0f, bandQText),
    number  ("bandLowLoopQ",  "Band Low Loop Q",         0.0f,    12.0f, 0.01f,  1.0f,    0.0f, loopQText),
    number  ("satClip",       "Sat Clip",              -24.0f,    24.0f, 0.1f,   1.0f,    0.0f, decibel),
    choice  ("style",         "Style",                 styleChoices, 0),

    toggle  ("pattern",       "Step Pattern",          false),
    number  ("step1",         "Step 1",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step2",         "Step 2",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step3",         "Step 3",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step4",         "Step 4",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step5",         "Step 5",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step6",         "Step 6",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step7",         "Step 7",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step8",         "Step 8",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step9",         "Step 9",                -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step10",        "Step 10",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step11",        "Step 11",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step12",        "Step 12",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step13",        "Step 13",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step14",        "Step 14",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step15",        "Step 15",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("step16",        "Step 16",               -60.0f,     0.0f, 0.01f,  1.0f,    0.0f, decibel),
    number  ("primeShift",    "Prime Shift",            -1.0f,    40.0f, 0.001f, 1.0f,   -1.0f, primeShiftText),
};
// Catches a row added without its Control value, or the reverse. It compares only the counts, so
// two rows in swapped order still compile.
static_assert (std::size (echoChamberRows) == (size_t) P::count);
} // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const params::Row> EchoChamberModel::rows() noexcept { return echoChamberRows; }

// Any index is accepted: those outside the range land on the first or last row. The common
// divisions come first, and the extra ones continue the numbering after them.
const NoteDivision& EchoChamberModel::divisionRow (int index) noexcept
{
    index = juce::jlimit (0, numDivisionRows - 1, index);
    return index < numNoteDivisions ? noteDivisions[index] : echoExtraDivisions[index - numNoteDivisions];
}

juce::String EchoChamberModel::percentText (float value, int) { return whole (value * 100.0f) + " %"; }

juce::String EchoChamberModel::decibelText (float value, int) { return fixed (value, 1) + " dB"; }

juce::String EchoChamberModel::frequencyText (float hz)
{
    // Two decimals below 10 kHz and one from there on, so 2492.1 reads "2.49 kHz".
    if (hz >= 1000.0f)
        return fixed (hz / 1000.0f, hz >= 10000.0f ? 1 : 2) + " kHz";
    return whole (hz) + " Hz";
}

float EchoChamberModel::widthAmount (float knob) noexcept
{
    // The amounts at knob positions 0, 0.25, 0.5, 0.75 and 1, with straight lines between them.
    // Three quarters is exactly 1, the normal width; 0.6 gives x = 2.4 and so 0.575 + 0.425 * 0.4
    // = 0.745.
    static constexpr float points[] = { 0.0f, 0.27f, 0.575f, 1.0f, 1.74f };
    const auto x = juce::jlimit (0.0f, 1.0f, knob) * 4.0f;
    // A full knob makes x = 4; holding the segment at 3 keeps points[i + 1] inside the table, and
    // the fraction of 1 then yields the last point.
    const auto i = juce::jmin ((int) x, 3);
    return points[i] + (points[i + 1] - points[i]) * (x - (float) i);
}

float EchoChamberModel::plainGainDb (float knob) noexcept
{
    // Two slopes that meet at 0 dB in the centre: 40 dB of cut below it, 18 dB of boost above.
    // 0.25 gives -20 dB and 0.75 gives +9 dB.
    return knob < 0.5f ? knob * 80.0f - 40.0f : (knob - 0.5f) * 36.0f;
}

// plainGainDb with a floor: -40 dB up to 0.3, then a steep line that reaches -8 dB at 0.4, just
// where plainGainDb has the same value, so the curve has no jump. 0.35 gives -24 dB.
float EchoChamberModel::bandGainDb (float knob) noexcept
{
    if (knob <= 0.3f)
        return -40.0f;
    if (knob < 0.4f)
        return (knob - 0.3f) * 32.0f / 0.1f - 40.0f;
    return plainGainDb (knob);
}


// Reaches 1000 Hz at a knob of 0.9 and about 1958 Hz at the top; the default of 0.36 lies near 27
// Hz.
float EchoChamberModel::lowBandHz (float knob) noexcept { return std::exp ((knob - 0.9f) * 6.72f) * 1000.0f; }
// From 19.8 Hz up to about 4750 Hz, equal knob steps giving equal ratios.
float EchoChamberModel::midBandHz (float knob) noexcept { return std::pow (10.0f, knob * 2.38f) * 19.8f; }
// Centred on 2300 Hz, and running from about 527 Hz to about 10 kHz.
float EchoChamberModel::highBandHz (float knob) noexcept { return std::exp ((knob - 0.5f) * 2.946f) * 2300.0f; }
// The centre is a Q of 1.03. The upper half has twice the exponent of the lower, so the range is
// lopsided: about 0.26 at zero and 16.3 at full.
float EchoChamberModel::midBandQ (float knob) noexcept { return std::pow (10.0f, (knob - 0.5f) * (knob < 0.5f ? 1.2f : 2.4f)) * 1.03f; }

// The index counts in the order of advancedParameterIds, not in row order. The style is clamped
// into the table; an index outside the preset values gets a resting value instead of reading past
// the row.
float EchoChamberModel::styleValue (int style, int index) noexcept
{
    const auto& row = echoStyles[juce::jlimit (0, numEchoStyles - 1, style)];
    if (index >= 0 && index < numStylePresetValues)
        return row.preset[index];
    return index == 32 ? 0.73f : 0.0f;   // "mkRate"; the other make-up, Q and clip controls rest at 0
}

// styleValue depends on these positions: its fallback names index 32, which is "mkRate" here.
// Inserting or moving an id shifts that index and the meaning of blocks already stored, so the
// order has to stay.
const juce::StringArray& advancedParameterIds()
{
    // Remembered style blocks are indexed in this order, which differs from the layout order at the end.
    static const juce::StringArray ids {
        "lowFreq",  "lowGain",  "lowDecay",     "midFreq",  "midRes",        "midGain",  "midDecay",
        "highFreq", "highGain", "highDecay",    "diffAmount", "diffSize",    "diffLoop", "wobDepth",
        "wobRate",  "wobSync",  "wobShape",     "wobFB",    "wobOut",        "decaySat", "outSat",
        "satType",  "hcFreq",   "hcDepth",      "lcFreq",   "lcDepth",       "bandLow",  "bandLowOrder",
        "bandHigh", "bandHighOrder", "bandTrim", "mkShift", "mkRate",        "mkMax",    "satClip",
        "bandLowQ", "bandHighQ", "bandLowLoopQ"
    };
    return ids;
}

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float sqrt2 = 1.41421356237f;

// Rhythm level tables, dB.
constexpr float nonlin8[8] = { -40, 0, 0, -2, -34, -28, -26, 0 };
// Levels by tap number, not stretched to the pattern's length; used in place of the eight-entry
// table once the pattern spans more than 11 steps.
constexpr float nonlin16[16] = { -40, -36.5f, -36, -18.9f, -27.9f, -27.9f, -5.3f, -31.8f,
                                 -8,  -6.3f,  -13.3f, -23.1f, -17.8f, -16, -32.3f, 0 };
// Sixteen points spread over the whole pattern, whatever its number of taps; level interpolates
// between them.
constexpr float shapeCurves[3][16] = {
    { 0, -1.7f, -6.6f, -13.8f, -22.1f, -30, -36.2f, -39.5f, -39.5f, -36.2f, -30, -22.1f, -13.8f, -6.6f, -1.7f, 0 },      // Fade
    { -39.6f, -36.3f, -32.1f, -25.5f, -17.5f, -9.6f, -3.4f, 0, 0, -3.4f, -9.6f, -17.5f, -25.8f, -33, -37.9f, -39.6f }, // Swell
    { -39.8f, -39.3f, -38.1f, -35.9f, -33.4f, -30, -26.2f, -22.1f, -17.9f, -13.8f, -10, -6.6f, -3.8f, -1.7f, -0.4f, 0 } // Reverse
};

constexpr float feedbackKnobs[16] = { 0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 1 };
// The gain passes 1 at a knob of about 0.66, from where repeats grow by this factor instead of
// dying away. Knob 0 still leaves 0.05, not silence.
constexpr float feedbackGains[16] = { 0.05f, 0.12f, 0.21f, 0.249f, 0.31f, 0.36f, 0.468f, 0.638f,
                                      0.8f,  0.938f, 1.047f, 1.077f, 1.148f, 1.182f, 1.23f, 1.252f };

constexpr float diffusionKnobs[11] = { 0, 0.1f, 0.2f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0.95f, 1 };
// Ends at 0.9, since a feedback allpass needs a coefficient of magnitude below 1 to decay.
constexpr float diffusionValues[11] = { 0, 0.1f, 0.2f, 0.24f, 0.36f, 0.5f, 0.54f, 0.66f, 0.78f, 0.86f, 0.9f };

// Linear interpolation through (xs, ys), holding the end values outside the range. The xs must
// rise strictly, or the division could be by zero. With the feedback tables, 0.35 lies halfway
// between 0.3 and 0.4 and gives (0.468 + 0.638) / 2 = 0.553.
template <size_t n>
float lineThrough (const float (&xs)[n], const float (&ys)[n], float x) noexcept
{
    x = juce::jlimit (xs[0], xs[n - 1], x);
    for (size_t i = 1; i < n; ++i)
        if (x <= xs[i])
            return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    // Once x is clamped, only a NaN, which fails each comparison, gets here.
    return ys[n - 1];
}
} // namespace

double EchoChamberModel::feelSeconds (double feel, double bpm) noexcept
{
    // A sixteenth lasts 15 / bpm seconds, and the knob's ends are one sixteenth early or late:
    // 0.75 at 120 bpm gives 0.0625 s. The tempo floor prevents a division by zero, and the limit
    // of a quarter second takes effect below 60 bpm.
    return juce::jlimit (-0.25, 0.25, (feel - 0.5) * 2.0 * 15.0 / std::max (bpm, 20.0));
}

float EchoChamberModel::feedbackGain (float knob) noexcept { return lineThrough (feedbackKnobs, feedbackGains, knob); }

float EchoChamberModel::diffusionCoefficient (float knob) noexcept
{
    return lineThrough (diffusionKnobs, diffusionValues, knob);
}

// The knobs are the first ten of advancedParameterIds. Each band has its two gains side by side,
// so set 0 reads the gain knobs and set 1 the decay knobs, with frequencies and Q shared.
double EchoChamberModel::toneResponseDb (const float knobs[10], int set, double frequency, double sr) noexcept
{
    using namespace echochamber;
    set = set != 0 ? 1 : 0;
    const auto low = makeLowShelf (lowBandHz (knobs[0]), bandGainDb (knobs[1 + set]), sr);
    const auto mid = makePeak (midBandHz (knobs[3]), midBandQ (knobs[4]), plainGainDb (knobs[5 + set]), sr);
    const auto high = makeHighShelf (highBandHz (knobs[7]), plainGainDb (knobs[8 + set]), sr);
    // Kept just below half the sample rate, as a digital filter's response mirrors beyond it.
    const double w = 2.0 * pi * juce::jlimit (1.0, 0.49 * sr, frequency) / sr;
    // The bands are in series, so their magnitudes multiply.
    const double m = storedMagnitude (low, w) * storedMagnitude (mid, w) * storedMagnitude (high, w);
    // A magnitude of zero has no logarithm, so it takes the floor of -100 dB directly.
    return m > 0.0 ? std::max (20.0 * std::log10 (m), -100.0) : -100.0;
}

// Lays out the taps of one rhythm loop, with a delay and a gain for each side. Tap j stands at
// step n = j + 1; step 0, the loop's start, gets no tap but does count in the level normalisation.
// All times are in seconds.
RhythmTaps EchoChamberModel::computeRhythm (const RhythmSettings& s, double bpm, float echoSeconds, float offset) noexcept
{
    RhythmTaps r;
    r.loopLength = 1.0f;
    const double beat = 60.0 / std::max (bpm, 20.0);
    const float length = s.sync ? (float) ((juce::jlimit (0, 3, s.lengthBeatsIndex) + 1) * beat) : s.lengthMs * 0.001f;
    r.loopLength = length < 0.001f ? 0.001f : std::min (length, 5.0f);
    // Shapes 0 and 7 give both sides equal gains, so they do not count as panned.
    r.panned = s.panShape >= 1 && s.panShape <= 6;

    // The floor keeps the ratio below finite when the echo time is zero.
    const float echo = std::max (echoSeconds, 0.0005f);
    const int rep = juce::jlimit (1, 16, s.repeats);
    const float ratio = length / echo;
    // As many whole echoes as fit in the length, but one less than the repeats. The small margin
    // saves a tap that rounding would lose: 1 s over 0.25 s gives 4 even if the ratio comes out as
    // 3.9999.
    int count = std::min ((int) std::floor (ratio + 0.001f), rep - 1);
    count = juce::jlimit (0, 16, count);
    // The loop length and the panned flag are already set, so a result without taps still carries
    // them.
    if (count == 0)
        return r;
    r.count = count;

    const float w = s.warp - 0.5f;
    // The fourth power leaves a wide, nearly even region around the centre: a warp of 0.75 gives
    // only 0.04, the ends 0.65 in either direction.
    const float bunch = (w < 0.0f ? -1.0f : 1.0f) * 0.65f * std::pow (std::abs (2.0f * w), 4.0f);
    const int shape = juce::jlimit (0, 4, s.shape);
    // The steps that the level shape is spread over, 1 to 16; nSum is the same span in whole
    // steps.
    const float h = std::max (std::min (ratio, (float) rep), 1.0f);
    const int nSum = juce::jlimit (1, 16, (int) std::nearbyint (h));

    const auto level = [&] (int q)
    {
        // Stretches the shape to the pattern: with h = 4, step 1 falls on table point 4, which for
        // the plain decay is 4 * -2.67 = -10.7 dB.
        const float l = (float) q * 16.0f / h;
        if (shape == 0)
            return l * -2.67f;
        if (shape == 1)
            return nSum > 11 ? nonlin16[std::min (q, 15)] : nonlin8[std::min (q, 7)];
        const auto& row = shapeCurves[shape - 2];
        // Stops at 14 so that row[i + 1] exists; the fraction is clamped to 1, so a step at or
        // past the end holds the last point.
        const int i = juce::jlimit (0, 14, (int) l);
        const float f = juce::jlimit (0.0f, 1.0f, l - (float) i);
        return row[i] + (row[i + 1] - row[i]) * f;
    };
    // Step 0 has no pattern level, so tap q reads entry q - 1.
    const auto step = [&] (int q) { return s.patternOn && q >= 1 ? s.steps[std::min (q - 1, 15)] : 0.0f; };

    float sum = 0.0f;
    for (int q = 0; q < nSum; ++q)
        sum += std::pow (10.0f, (level (q) * s.shapeAmount + step (q)) / 10.0f);
    // Scales the pattern so that its steps' powers add up to 1, which keeps loudness steady as
    // taps or shapes change. Four steps at 0 dB sum to 4 and lower each by 6 dB.
    const float norm = 10.0f * std::log10 (1.0f / sum);

    for (int j = 0; j < count; ++j)
    {
        const int n = j + 1;
        // Even spacing needs its own branch, as the warped formula becomes 0 / 0 there. The warped
        // fraction is 1 at n = count, so the last tap keeps its place and only the ones before it
        // move: with four taps and warp 0, the first comes at about 2.07 echoes instead of 1.
        float time = std::abs (bunch) < 0.000001f
                         ? (float) n * echo
                         : (std::exp ((float) n * bunch) - 1.0f) / (std::exp ((float) count * bunch) - 1.0f) * (float) count * echo;
        if (s.prime)
            time = std::max (time - (s.primeShiftSeconds < 0.0f ? 0.00975f : s.primeShiftSeconds), 0.0005f);

        const float levelDb = level (n) * s.shapeAmount + norm + step (n);
        const double beats = (double) n * (double) echo / beat;
        // Judged from the unwarped position, so warp and prime shift do not change which taps are
        // accented. With a 0.25 s echo at 120 bpm, the even taps are on the beat.
        const bool onBeat = std::abs (beats - std::round (beats)) < 0.02;
        const float a = s.accent;
        // Both branches are 0 dB at the centre. Towards 1, beats rise to +4 dB and the others fall
        // to -36 dB; towards 0, beats fall to -38 dB and the others rise to +2.5 dB.
        const float accentDb = onBeat ? (a >= 0.5f ? (a - 0.5f) * 8.0f : (0.5f - a) * -76.0f)
                                      : (a <= 0.5f ? (0.5f - a) * 5.0f : (a - 0.5f) * -72.0f);
        const float total = accentDb + levelDb;
        const float gain = total <= -100.0f ? 0.0f : std::pow (10.0f, total / 20.0f);

        // The tap's place from first to last, 0 to 1; a lone tap takes 0, as the division would be
        // 0 / 0.
        const float u = count == 1 ? 0.0f : (float) j / (float) (count - 1);
        // Equal-power pan from -1 (left) to 1 (right). The factor sqrt2 makes the centre 1 on both
        // sides, the same as no pan, and the squares add up to 2 everywhere.
        const auto sweep = [] (float x)
        {
            const float angle = (x + 1.0f) * (float) pi / 4.0f;
            return std::pair { sqrt2 * std::cos (angle), sqrt2 * std::sin (angle) };
        };
        std::pair<float, float> pan { 1.0f, 1.0f };
        const std::pair<float, float> toRight { 0.0f, sqrt2 }, toLeft { sqrt2, 0.0f };
        switch (s.panShape)
        {
            // Starts at 0.8 left, swings to 0.8 right at u = 0.625 and has come part of the way
            // back by the last tap.
            case 1: pan = sweep (-0.8f * std::cos (u * 5.0265484f)); break;
            case 2: pan = sweep (2.0f * u - 1.0f); break;
            case 3: pan = sweep (1.0f - 2.0f * u); break;
            // The first tap is alone on the right, then groups of three change sides, starting on
            // the left.
            case 4: pan = ((j + 2) / 3) % 2 == 0 ? toRight : toLeft; break;
            // The first tap is alone on the right, then pairs change sides, starting on the left.
            case 5: pan = (n / 2) % 2 == 0 ? toRight : toLeft; break;
            case 6: pan = n % 2 == 1 ? toRight : toLeft; break;
            case 7: pan = { sqrt2, sqrt2 }; break;
            default: break;
        }
        // Both sides move later, the right by three times as much, so they end up half the offset
        // apart: 20 ms adds 5 ms on the left and 15 ms on the right.
        r.leftDelay[j] = time + 0.25f * offset;
        r.rightDelay[j] = time + 0.75f * offset;
        r.leftGain[j] = gain * pan.first;
        r.rightGain[j] = gain * pan.second;
    }
    return r;
}
} // namespace lumvar
