#include "effects/echo/EchoChamberEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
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
using Self = EchoChamberEffect;

juce::String fixed (float value, int places) { return juce::String (value, places); }
// Halves go to even, as everywhere in these texts.
juce::String whole (float value) { return juce::String (juce::roundToInt (value)); }

// ---- texts of the main controls

juce::String msText (float v, int) { return (v < 100.0f ? fixed (v, 1) : juce::String (v)) + " ms"; }

juce::String sideText (float v, int)
{
    const auto r = juce::roundToInt ((v - 0.5f) * 200.0f);
    if (r == 0)
        return "C";
    return juce::String (std::abs (r)) + (r < 0 ? " L" : " R");
}

juce::String lowCutText (float v, int) { return v < 0.12f ? "Off" : whole (v * 100.0f) + " %"; }
juce::String highCutText (float v, int) { return v < 0.005f ? "Off" : whole (v * 100.0f) + " %"; }
juce::String grooveText (float v, int) { return whole ((v - 0.5f) * 50.0f) + " %"; }

juce::String feelText (float v, int)
{
    const auto r = juce::roundToInt ((v - 0.5f) * 200.0f);
    return (r > 0 ? "+" : "") + juce::String (r) + " % 16th";
}

juce::String widthText (float v, int) { return whole (Self::widthAmount (v) * 100.0f) + " %"; }

juce::String accentText (float v, int)
{
    const auto a = std::abs (v - 0.5f);
    if (a < 0.005f)
        return "Even";
    return (v < 0.5f ? "Odd " : "Even ") + whole (a * 40.0f) + " dB";
}

juce::String fbMixText (float v, int) { return v < 0.005f ? "Self" : whole (v * 100.0f) + " % Cross"; }
juce::String repeatsText (float v, int) { return whole (v); }

juce::String warpText (float v, int)
{
    const auto r = juce::roundToInt ((v - 0.5f) * 200.0f);
    if (r == 0)
        return "Even";
    return r < 0 ? "Late " + juce::String (-r) + " %" : "Early " + juce::String (r) + " %";
}

juce::String primeShiftText (float v, int) { return v < 0.0f ? "Law" : fixed (v, 2) + " ms"; }

// ---- texts of the advanced controls

juce::String lowFreqText (float v, int) { return Self::frequencyText (std::exp ((v - 0.9f) * 6.72f) * 1000.0f); }
juce::String midFreqText (float v, int) { return Self::frequencyText (std::pow (10.0f, 2.38f * v) * 19.8f); }
juce::String highFreqText (float v, int) { return Self::frequencyText (std::exp ((v - 0.5f) * 2.946f) * 2300.0f); }
juce::String lowBandText (float v, int m) { return Self::decibelText (Self::bandGainDb (v), m); }
juce::String plainBandText (float v, int m) { return Self::decibelText (Self::plainGainDb (v), m); }

juce::String midResText (float v, int)
{
    const auto k = v < 0.5f ? 1.2f : 2.4f;
    return "Q " + fixed (std::pow (10.0f, (v - 0.5f) * k) * 1.03f, 2);
}

juce::String diffSizeText (float v, int) { return fixed (v * 50.0f, 1); }

juce::String wobDepthText (float v, int)
{
    const auto cents = v < 0.01f ? 0.0f : std::exp ((v - 1.0f) * 9.2f) * 1200.0f;
    if (cents <= 0.0f)
        return "Off";
    return (cents < 10.0f ? fixed (cents, 1) : juce::String (cents)) + " ct";
}

juce::String wobRateText (float v, int)
{
    const auto hz = std::pow (5000.0f, v) * 0.01f;
    return fixed (hz, hz < 1.0f ? 2 : 1) + " Hz";
}

juce::String wobSyncText (float v, int)
{
    if (v >= 0.5f)
        return whole ((v - 0.5f) * 360.0f) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    return "Drift " + whole ((0.5f - v) * 200.0f) + " %";
}

juce::String saturationText (float v, int m) { return Self::decibelText ((v - 0.5f) * 48.0f, m); }
juce::String frequencyRowText (float v, int) { return Self::frequencyText (v); }

juce::String slopeText (float v, int)
{
    const auto order = juce::roundToInt (v);
    return order == 0 ? "Off" : juce::String (order * 6) + " dB/oct";
}

juce::String makeupRateText (float v, int) { return fixed (v, 2) + " dB/dB"; }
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
    static const juce::StringArray names { "Decay", "Nonlin", "Fade", "Swell", "Reverse" };
    return names;
}

const juce::StringArray& lengthBeatsChoices()
{
    static const juce::StringArray names { "1 beat", "2 beats", "3 beats", "4 beats" };
    return names;
}

const juce::StringArray& panShapeChoices()
{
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
    static const juce::StringArray names {
        "Master Tape",   "Verbed",         "Splattered",   "Diffused",     "Ambient",       "Squawk",
        "Distorted",     "Limited",        "Distressed",   "Fat",          "Saturated",     "Vibrato",
        "Pedal Chorus",  "Analog Chorus",  "Digital Chorus", "Analog Delay", "Digital Delay", "Transmitter",
        "Shortwave",     "FM Radio",       "AM Radio",     "Telephone",    "Drum Echo",     "Oil Can",
        "Bucket Pedal",  "Bucket Deluxe",  "Cheap Tape",   "Tube Tape",    "Roller Tape",   "Tape Loop",
        "Studio Tape",   "Blank"
    };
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
} // namespace

void EchoChamberEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "EchoChamber", echoChamberRows);
}

const NoteDivision& EchoChamberEffect::divisionRow (int index) noexcept
{
    index = juce::jlimit (0, numDivisionRows - 1, index);
    return index < numNoteDivisions ? noteDivisions[index] : echoExtraDivisions[index - numNoteDivisions];
}

juce::String EchoChamberEffect::percentText (float value, int) { return whole (value * 100.0f) + " %"; }

juce::String EchoChamberEffect::decibelText (float value, int) { return fixed (value, 1) + " dB"; }

juce::String EchoChamberEffect::frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return fixed (hz / 1000.0f, hz >= 10000.0f ? 1 : 2) + " kHz";
    return whole (hz) + " Hz";
}

float EchoChamberEffect::widthAmount (float knob) noexcept
{
    static constexpr float points[] = { 0.0f, 0.27f, 0.575f, 1.0f, 1.74f };
    const auto x = juce::jlimit (0.0f, 1.0f, knob) * 4.0f;
    const auto i = juce::jmin ((int) x, 3);
    return points[i] + (points[i + 1] - points[i]) * (x - (float) i);
}

float EchoChamberEffect::plainGainDb (float knob) noexcept
{
    return knob < 0.5f ? knob * 80.0f - 40.0f : (knob - 0.5f) * 36.0f;
}

float EchoChamberEffect::bandGainDb (float knob) noexcept
{
    if (knob <= 0.3f)
        return -40.0f;
    if (knob < 0.4f)
        return (knob - 0.3f) * 32.0f / 0.1f - 40.0f;
    return plainGainDb (knob);
}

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
} // namespace lumvar
