#include "effects/echo/EchoChamberEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DelayRing.h"
#include "dsp/DspMath.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Kernels.h"
#include "effects/echo/EchoStyles.h"

#include <cmath>
#include <cstring>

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

// Rows are addressed by this enum, in table order.
enum class P
{
    mode, sync, time, division, time2, division2, feedback, input, output, saturation, lowCut, highCut, groove, feel,
    width, offset, enabled, accent, accent2, balance, fbMix, fbBal, rhythmShape, shapeAmount, repeats, rhythmLength,
    lengthBeats, panShape, warp, prime,
    lowFreq, lowGain, lowDecay, midFreq, midRes, midGain, midDecay, highFreq, highGain, highDecay, diffAmount,
    diffSize, diffLoop, wobDepth, wobRate, wobSync, wobShape, wobFB, wobOut, decaySat, outSat, satType, hcFreq,
    hcDepth, lcFreq, lcDepth, bandLow, bandLowOrder, bandHigh, bandHighOrder, bandTrim, mkShift, mkRate, mkMax,
    bandLowQ, bandHighQ, bandLowLoopQ, satClip, style,
    pattern, step1, primeShift = step1 + 16,
    count
};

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
static_assert (std::size (echoChamberRows) == (size_t) P::count);
} // namespace

void EchoChamberEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "EchoChamber", echoChamberRows);
}

const NoteDivision& EchoChamberModel::divisionRow (int index) noexcept
{
    index = juce::jlimit (0, numDivisionRows - 1, index);
    return index < numNoteDivisions ? noteDivisions[index] : echoExtraDivisions[index - numNoteDivisions];
}

juce::String EchoChamberModel::percentText (float value, int) { return whole (value * 100.0f) + " %"; }

juce::String EchoChamberModel::decibelText (float value, int) { return fixed (value, 1) + " dB"; }

juce::String EchoChamberModel::frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return fixed (hz / 1000.0f, hz >= 10000.0f ? 1 : 2) + " kHz";
    return whole (hz) + " Hz";
}

float EchoChamberModel::widthAmount (float knob) noexcept
{
    static constexpr float points[] = { 0.0f, 0.27f, 0.575f, 1.0f, 1.74f };
    const auto x = juce::jlimit (0.0f, 1.0f, knob) * 4.0f;
    const auto i = juce::jmin ((int) x, 3);
    return points[i] + (points[i + 1] - points[i]) * (x - (float) i);
}

float EchoChamberModel::plainGainDb (float knob) noexcept
{
    return knob < 0.5f ? knob * 80.0f - 40.0f : (knob - 0.5f) * 36.0f;
}

float EchoChamberModel::bandGainDb (float knob) noexcept
{
    if (knob <= 0.3f)
        return -40.0f;
    if (knob < 0.4f)
        return (knob - 0.3f) * 32.0f / 0.1f - 40.0f;
    return plainGainDb (knob);
}


// ---------------------------------------------------------------------------------------------------------------
// Pure routines

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float sqrt2 = 1.41421356237f;

// Rhythm level tables, dB.
constexpr float nonlin8[8] = { -40, 0, 0, -2, -34, -28, -26, 0 };
constexpr float nonlin16[16] = { -40, -36.5f, -36, -18.9f, -27.9f, -27.9f, -5.3f, -31.8f,
                                 -8,  -6.3f,  -13.3f, -23.1f, -17.8f, -16, -32.3f, 0 };
constexpr float shapeCurves[3][16] = {
    { 0, -1.7f, -6.6f, -13.8f, -22.1f, -30, -36.2f, -39.5f, -39.5f, -36.2f, -30, -22.1f, -13.8f, -6.6f, -1.7f, 0 },      // Fade
    { -39.6f, -36.3f, -32.1f, -25.5f, -17.5f, -9.6f, -3.4f, 0, 0, -3.4f, -9.6f, -17.5f, -25.8f, -33, -37.9f, -39.6f }, // Swell
    { -39.8f, -39.3f, -38.1f, -35.9f, -33.4f, -30, -26.2f, -22.1f, -17.9f, -13.8f, -10, -6.6f, -3.8f, -1.7f, -0.4f, 0 } // Reverse
};

constexpr float feedbackKnobs[16] = { 0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 1 };
constexpr float feedbackGains[16] = { 0.05f, 0.12f, 0.21f, 0.249f, 0.31f, 0.36f, 0.468f, 0.638f,
                                      0.8f,  0.938f, 1.047f, 1.077f, 1.148f, 1.182f, 1.23f, 1.252f };

constexpr float diffusionKnobs[11] = { 0, 0.1f, 0.2f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 0.95f, 1 };
constexpr float diffusionValues[11] = { 0, 0.1f, 0.2f, 0.24f, 0.36f, 0.5f, 0.54f, 0.66f, 0.78f, 0.86f, 0.9f };

constexpr float diffuserLengthsMs[2][4] = { { 19.21f, 23.25f, 31.21f, 40.17f }, { 28.15f, 30.73f, 32.40f, 42.94f } };

template <size_t n>
float lineThrough (const float (&xs)[n], const float (&ys)[n], float x) noexcept
{
    x = juce::jlimit (xs[0], xs[n - 1], x);
    for (size_t i = 1; i < n; ++i)
        if (x <= xs[i])
            return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return ys[n - 1];
}

float lowBandHz (float knob) { return std::exp ((knob - 0.9f) * 6.72f) * 1000.0f; }
float midBandHz (float knob) { return std::pow (10.0f, knob * 2.38f) * 19.8f; }
float highBandHz (float knob) { return std::exp ((knob - 0.5f) * 2.946f) * 2300.0f; }
float midBandQ (float knob) { return std::pow (10.0f, (knob - 0.5f) * (knob < 0.5f ? 1.2f : 2.4f)) * 1.03f; }

std::uint32_t nextSeed (std::uint32_t seed) noexcept { return seed * 1664525u + 1013904223u; }
float seedValue (std::uint32_t seed) noexcept { return (float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f; }

float softClipAboveOne (float v) noexcept
{
    const float a = std::abs (v);
    return a <= 1.0f ? v : std::copysign (1.0f + std::tanh (a - 1.0f), v);
}

float finalLimit (float v) noexcept
{
    const float a = std::abs (v);
    return a <= 1.0f ? v : std::copysign (1.0f + 0.6f * std::tanh ((a - 1.0f) / 0.6f), v);
}

struct CutSetting
{
    float hz, depthDb;
};

// A knob position between three curve points: frequencies geometric, depths linear; below the first point the
// depth fades in from 0 at the knob's own start.
CutSetting cutCurve (float knob, float start, const float (&knobs)[3], const float (&hz)[3], const float (&db)[3]) noexcept
{
    if (knob <= start)
        return { hz[0], 0.0f };
    if (knob <= knobs[0])
        return { hz[0], (knob - start) * db[0] / (knobs[0] - start) };
    const int lo = knob <= knobs[1] ? 0 : 1;
    const float u = juce::jlimit (0.0f, 1.0f, (knob - knobs[lo]) / (knobs[lo + 1] - knobs[lo]));
    return { hz[lo] * std::pow (hz[lo + 1] / hz[lo], u), db[lo] + (db[lo + 1] - db[lo]) * u };
}

constexpr float highCutKnobs[3] = { 0.25f, 0.5f, 1.0f };
constexpr float lowCutKnobs[3] = { 0.3f, 0.6f, 1.0f };

float makeupGain (float drive, float threshold, float rate, float maximum) noexcept
{
    const float over = 20.0f * std::log10 (std::max (drive, 0.000001f)) - threshold;
    return over <= 0.0f ? 1.0f : dbToGain (std::min (maximum, over * rate));
}
} // namespace

double EchoChamberModel::feelSeconds (double feel, double bpm) noexcept
{
    return juce::jlimit (-0.25, 0.25, (feel - 0.5) * 2.0 * 15.0 / std::max (bpm, 20.0));
}

float EchoChamberModel::feedbackGain (float knob) noexcept { return lineThrough (feedbackKnobs, feedbackGains, knob); }

float EchoChamberModel::diffusionCoefficient (float knob) noexcept
{
    return lineThrough (diffusionKnobs, diffusionValues, knob);
}


double EchoChamberModel::toneResponseDb (const float knobs[10], int set, double frequency, double sr) noexcept
{
    using namespace echochamber;
    set = set != 0 ? 1 : 0;
    Section low, mid, high;
    low.set (makeLowShelf (lowBandHz (knobs[0]), bandGainDb (knobs[1 + set]), sr));
    mid.set (makePeak (midBandHz (knobs[3]), midBandQ (knobs[4]), plainGainDb (knobs[5 + set]), sr));
    high.set (makeHighShelf (highBandHz (knobs[7]), plainGainDb (knobs[8 + set]), sr));
    const double w = 2.0 * pi * juce::jlimit (1.0, 0.49 * sr, frequency) / sr;
    const double m = low.magnitude (w) * mid.magnitude (w) * high.magnitude (w);
    return m > 0.0 ? std::max (20.0 * std::log10 (m), -100.0) : -100.0;
}

RhythmTaps EchoChamberModel::computeRhythm (const RhythmSettings& s, double bpm, float echoSeconds, float offset) noexcept
{
    RhythmTaps r;
    r.loopLength = 1.0f;
    const double beat = 60.0 / std::max (bpm, 20.0);
    const float length = s.sync ? (float) ((juce::jlimit (0, 3, s.lengthBeatsIndex) + 1) * beat) : s.lengthMs * 0.001f;
    r.loopLength = length < 0.001f ? 0.001f : std::min (length, 5.0f);
    r.panned = s.panShape >= 1 && s.panShape <= 6;

    const float echo = std::max (echoSeconds, 0.0005f);
    const int rep = juce::jlimit (1, 16, s.repeats);
    const float ratio = length / echo;
    int count = std::min ((int) std::floor (ratio + 0.001f), rep - 1);
    count = juce::jlimit (0, 16, count);
    if (count == 0)
        return r;
    r.count = count;

    const float w = s.warp - 0.5f;
    const float bunch = (w < 0.0f ? -1.0f : 1.0f) * 0.65f * std::pow (std::abs (2.0f * w), 4.0f);
    const int shape = juce::jlimit (0, 4, s.shape);
    const float h = std::max (std::min (ratio, (float) rep), 1.0f);
    const int nSum = juce::jlimit (1, 16, (int) std::nearbyint (h));

    const auto level = [&] (int q)
    {
        const float l = (float) q * 16.0f / h;
        if (shape == 0)
            return l * -2.67f;
        if (shape == 1)
            return nSum > 11 ? nonlin16[std::min (q, 15)] : nonlin8[std::min (q, 7)];
        const auto& row = shapeCurves[shape - 2];
        const int i = juce::jlimit (0, 14, (int) l);
        const float f = juce::jlimit (0.0f, 1.0f, l - (float) i);
        return row[i] + (row[i + 1] - row[i]) * f;
    };
    const auto step = [&] (int q) { return s.patternOn && q >= 1 ? s.steps[std::min (q - 1, 15)] : 0.0f; };

    float sum = 0.0f;
    for (int q = 0; q < nSum; ++q)
        sum += std::pow (10.0f, (level (q) * s.shapeAmount + step (q)) / 10.0f);
    const float norm = 10.0f * std::log10 (1.0f / sum);

    for (int j = 0; j < count; ++j)
    {
        const int n = j + 1;
        float time = std::abs (bunch) < 0.000001f
                         ? (float) n * echo
                         : (std::exp ((float) n * bunch) - 1.0f) / (std::exp ((float) count * bunch) - 1.0f) * (float) count * echo;
        if (s.prime)
            time = std::max (time - (s.primeShiftSeconds < 0.0f ? 0.00975f : s.primeShiftSeconds), 0.0005f);

        const float levelDb = level (n) * s.shapeAmount + norm + step (n);
        const double beats = (double) n * (double) echo / beat;
        const bool onBeat = std::abs (beats - std::round (beats)) < 0.02;
        const float a = s.accent;
        const float accentDb = onBeat ? (a >= 0.5f ? (a - 0.5f) * 8.0f : (0.5f - a) * -76.0f)
                                      : (a <= 0.5f ? (0.5f - a) * 5.0f : (a - 0.5f) * -72.0f);
        const float total = accentDb + levelDb;
        const float gain = total <= -100.0f ? 0.0f : std::pow (10.0f, total / 20.0f);

        const float u = count == 1 ? 0.0f : (float) j / (float) (count - 1);
        const auto sweep = [] (float x)
        {
            const float angle = (x + 1.0f) * (float) pi / 4.0f;
            return std::pair { sqrt2 * std::cos (angle), sqrt2 * std::sin (angle) };
        };
        std::pair<float, float> pan { 1.0f, 1.0f };
        const std::pair<float, float> toRight { 0.0f, sqrt2 }, toLeft { sqrt2, 0.0f };
        switch (s.panShape)
        {
            case 1: pan = sweep (-0.8f * std::cos (u * 5.0265484f)); break;
            case 2: pan = sweep (2.0f * u - 1.0f); break;
            case 3: pan = sweep (1.0f - 2.0f * u); break;
            case 4: pan = ((j + 2) / 3) % 2 == 0 ? toRight : toLeft; break;
            case 5: pan = (n / 2) % 2 == 0 ? toRight : toLeft; break;
            case 6: pan = n % 2 == 1 ? toRight : toLeft; break;
            case 7: pan = { sqrt2, sqrt2 }; break;
            default: break;
        }
        r.leftDelay[j] = time + 0.25f * offset;
        r.rightDelay[j] = time + 0.75f * offset;
        r.leftGain[j] = gain * pan.first;
        r.rightGain[j] = gain * pan.second;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// The effect

/** What one block's sample loop reads, set by updateBlock. */
struct EchoChamberEffect::Block
{
    /** What the settings below were worked out from. */
    struct Inputs
    {
        float values[((size_t) P::count + 1) / 2 * 2];   // an even count and the members below leave no padding,
        double bpm;                                       // so that the comparison sees only values
        int mode, unused;
        bool operator== (const Inputs& o) const noexcept { return std::memcmp (this, &o, sizeof (o)) == 0; }
    };
    static_assert (sizeof (Inputs) == sizeof (Inputs::values) + sizeof (double) + 2 * sizeof (int));
    Inputs inputs {};
    int mode = 0;
    float baseTarget[2] {}, secondTarget[2] {}, firstOffset[2] {};   // seconds
    RhythmTaps taps;
    float tapPosition[2][16] {};   // samples, before the per-sample shifts
    float gainOdd[2] { 1, 1 }, gainEven[2] { 1, 1 };
    float sinTheta = 0.0f, cosTheta = 1.0f;
    bool fbMixOn = false, crossFb = false, crossCompensated = false;
    float bal[2] { 1, 1 };
    float gainLeft = 1.0f, gainRight = 1.0f;
    float feelShift = 0.0f;   // samples
    float grooveAmount = 0.0f;
    echochamber::SatShape shape;
    float makeupThreshold = 0.0f, makeupRate = 1.0f, makeupMax = 0.0f, trimSquared = 1.0f;
    bool diffLoop = false, wobFB = false, wobOut = false;
    int wobShape = 0;
    double wobRate = 1.0, driftRate = 1.0;
    double wobStep = 0.0, driftStep = 0.0;   // the rates per sample
    float follow = 1.0f;                     // the S/H smoothing step
    bool locked = true;
    double lockOffset = 0.0;
    float lockCos = 1.0f;
};

/** Per-sample values of one chunk, worked out before the audio passes over it. */
struct EchoChamberEffect::Scratch
{
    static constexpr int size = 256;
    float fb[size], inG[size], outG[size], width[size], norm[size], kL[size], kR[size], diffusion[size];
    float loopDrive[size], loopScale[size], outDrive[size], outScale[size], depth[size], wobble[2][size];
    double loopRead[2][size], crossRead[2][size], firstRead[2][size], shift[2][size], nearest[size];
    float x[2][size], wetOdd[2][size], wetEven[2][size];
    float lane[4][size];   // the loop lanes one signal to an array: A left, A right, B left, B right
    alignas (16) echochamber::Lanes loop[size], out[size];   // loop: A left, A right, B left, B right
    echochamber::LaneChain chain;
    echochamber::SatScratch sat;

    /** The first sample's control values of a settled chunk, which its other samples repeat. */
    struct SettledRow
    {
        float f[16];   // the last unused, so that no padding enters the comparison
        double d[9];
        bool operator== (const SettledRow& o) const noexcept { return std::memcmp (this, &o, sizeof (o)) == 0; }
    };
    // The settled row the arrays hold up to settledLength (0: none), so that a chunk with the same row need not
    // fill them again.
    SettledRow settled {};
    int settledLength = 0;
};

EchoChamberEffect::EchoChamberEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempoProvider)
    : tempo (tempoProvider), params (engine, prefix, echoChamberRows), block (std::make_unique<Block>()),
      scratch (std::make_unique<Scratch>())
{
}

EchoChamberEffect::~EchoChamberEffect() = default;

double EchoChamberEffect::delaySeconds (float timeMs, float division) const noexcept
{
    double seconds = timeMs * 0.001;
    if (params.on (P::sync))
    {
        const double bpm = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
        const int i = std::isfinite (division) ? (int) juce::jlimit (-1.0f, 100.0f, division) : 0;
        seconds = divisionRow (i).beats * 60.0 / bpm;
    }
    return juce::jlimit (0.0, 5.0, seconds);
}

RhythmTaps EchoChamberEffect::currentRhythm (double bpm, float echoSeconds, float offsetSeconds) const noexcept
{
    RhythmSettings s;
    s.sync = params.on (P::sync);
    s.lengthBeatsIndex = (int) params.value (P::lengthBeats);
    s.lengthMs = params.value (P::rhythmLength);
    s.repeats = (int) std::nearbyint (params.value (P::repeats));
    s.warp = params.value (P::warp);
    s.shape = (int) params.value (P::rhythmShape);
    s.shapeAmount = params.value (P::shapeAmount);
    s.panShape = (int) params.value (P::panShape);
    s.accent = params.value (P::accent);
    s.prime = params.on (P::prime);
    const float shift = params.value (P::primeShift);
    s.primeShiftSeconds = shift >= 0.0f ? shift * 0.001f : -1.0f;
    s.patternOn = params.on (P::pattern);
    for (int i = 0; i < 16; ++i)
        s.steps[i] = params.value ((int) P::step1 + i);
    return computeRhythm (s, bpm, echoSeconds, offsetSeconds);
}

void EchoChamberEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lineLength = (int) std::floor (6.8 * sampleRate) + 8;
    wobbleLength = (int) std::floor (0.26 * sampleRate) + 8;
    for (int ch = 0; ch < 2; ++ch)
    {
        inputLine[ch].assign ((size_t) lineLength, 0.0f);
        loopA[ch].assign ((size_t) lineLength, 0.0f);
        loopB[ch].assign ((size_t) lineLength, 0.0f);
        wobbleLine[ch].assign ((size_t) wobbleLength, 0.0f);
    }
    const int allpass = (int) std::floor (0.045 * sampleRate) + 2;
    for (auto* d : { &diffuserA, &diffuserB, &outputDiffuser })
        d->prepare (allpass);

    delayCoefficient = (float) (1.0 - std::exp (-10.0 / sampleRate));
    satTiming.attack = (float) (1.0 - std::exp (-1.0 / (0.0002 * sampleRate)));
    satTiming.release = (float) (1.0 - std::exp (-1.0 / (0.06 * sampleRate)));
    satTiming.dc = (float) std::exp (-31.41592653589793 / sampleRate);

    const int ramp = (int) std::floor (0.05 * sampleRate);
    for (auto* s : { &loopGain, &inputGain, &outputGain, &widthKnob, &diffusionKnob, &loopDrive, &outputDrive, &wobbleDepth })
        s->reset (ramp);
    reset();
}

void EchoChamberEffect::reset()
{
    for (int ch = 0; ch < 2; ++ch)
        for (auto* line : { &inputLine[ch], &loopA[ch], &loopB[ch], &wobbleLine[ch] })
            std::fill (line->begin(), line->end(), 0.0f);
    writeIndex = wobbleIndex = 0;
    firstBlock = true;

    bankA.clear(), bankB.clear();
    for (auto& s : outputTone)
        s.clear();
    rhythmHighCut.clear(), preFilter.clear();
    styleFilters.clear(), outputSatLowPass.clear();
    diffuserA.clear(), diffuserB.clear(), outputDiffuser.clear();
    satA.clear(), satB.clear(), satOut.clear();
    outputBlockers[0].reset(), outputBlockers[1].reset();

    for (int ch = 0; ch < 2; ++ch)
        wobblePhase[ch] = 0.0, wobbleHeld[ch] = wobblePrevious[ch] = wobbleCurrent[ch] = 0.0f;
    wobbleSeed[0] = 74565u, wobbleSeed[1] = 424090u;

    loopGain.setCurrentAndTargetValue (feedbackGain (params.value (P::feedback)));
    inputGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::input)));
    outputGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::output)));
    widthKnob.setCurrentAndTargetValue (params.value (P::width));
    diffusionKnob.setCurrentAndTargetValue (params.value (P::diffAmount));
    wobbleDepth.setCurrentAndTargetValue (0.0f);
    loopDrive.setCurrentAndTargetValue (1.0f);
    outputDrive.setCurrentAndTargetValue (1.0f);
}

double EchoChamberEffect::getTailSeconds() const
{
    double d = std::max (delaySeconds (params.value (P::time2), params.value (P::division2)),
                         delaySeconds (params.value (P::time), params.value (P::division)));
    if ((int) params.value (P::mode) == rhythm)
        d = params.on (P::sync) ? std::max (d, 4.0) : std::max (d, params.value (P::rhythmLength) * 0.001);
    const double pass = feedbackGain (params.value (P::feedback));
    // The diffuser's allpasses ring on after the loops have died, each until its own passes have fallen by 60 dB;
    // in series the longest ring sets the decay and the other stages only delay it. Inside the loop they ring
    // within every pass, so there the ring lengthens the pass.
    const double g = diffusionCoefficient (params.value (P::diffAmount));
    double ring = 0.0, through = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const double length = params.value (P::diffSize) * std::max (diffuserLengthsMs[0][k], diffuserLengthsMs[1][k]) * 0.001;
        ring = std::max (ring, feedbackTailSeconds (length, g));
        through += length;
    }
    ring += through;
    if (params.on (P::diffLoop))
        return feedbackTailSeconds (params.value (P::offset) * 0.001 + 0.25 + d + ring, pass) + 0.1;
    return feedbackTailSeconds (params.value (P::offset) * 0.001 + 0.25 + d, pass) + ring + 0.1;
}

void EchoChamberEffect::updateBlock (int mode)
{
    using namespace echochamber;
    auto& b = *block;
    const double sr = sampleRate;
    const auto v = [this] (P p) { return params.value (p); };

    // Everything below follows from the parameters, the tempo and the mode alone, but for the second delays'
    // shift onto the smoothed base: with none of those changed, the designs and targets stand as they are.
    Block::Inputs inputs {};
    for (int i = 0; i < (int) P::count; ++i)
        inputs.values[i] = params.value (i);
    inputs.bpm = tempo.bpm.load (std::memory_order_relaxed);
    inputs.mode = mode;
    if (! firstBlock && inputs == b.inputs)
    {
        for (int ch = 0; ch < 2; ++ch)
            smoothedSecond[ch] = b.secondTarget[ch] - b.baseTarget[ch] + smoothedBase[ch];
        return;
    }
    b.inputs = inputs;
    b.mode = mode;

    // Loop tone.
    const float lowHz = lowBandHz (v (P::lowFreq)), midHz = midBandHz (v (P::midFreq)), highHz = highBandHz (v (P::highFreq));
    const float midQ = midBandQ (v (P::midRes));
    const float decayDb[3] = { bandGainDb (v (P::lowDecay)), plainGainDb (v (P::midDecay)), plainGainDb (v (P::highDecay)) };
    for (auto* bank : { &bankA, &bankB })
    {
        bank->decayLow.set (makeLowShelf (lowHz, decayDb[0], sr));
        bank->decayPeak.set (makePeak (midHz, midQ, decayDb[1], sr));
        bank->decayHigh.set (makeHighShelf (highHz, decayDb[2], sr));
    }

    // Style voicing, or the saturation type's own filters when it is not the style's.
    const int styleIndex = juce::jlimit (0, numEchoStyles - 1, (int) v (P::style));
    const int type = juce::jlimit (0, numSatTypes - 1, (int) v (P::satType));
    const auto& style = echoStyles[styleIndex];
    const auto& typeCurve = satCurves[type];
    styleFilters.count = 0;
    outputSatLowPass.count = 0;
    outputSatGain = 1.0f;
    bankA.saturationLowPass.count = bankB.saturationLowPass.count = 0;
    if (type == style.ownSatType())
    {
        for (int k = 0; k < std::min (style.filterCount, 4); ++k)
        {
            const auto& f = style.filters[k];
            styleFilters.add (f.kind == 0 ? makeLowPass (f.frequency, f.q, sr)
                              : f.kind == 1 ? makeHighPass (f.frequency, f.q, sr)
                                            : makePeak (f.frequency, f.q, f.gainDb, sr));
        }
    }
    else
    {
        if (typeCurve.outputLowPass > 0.0f)
            outputSatLowPass.add (makeLowPass (typeCurve.outputLowPass, typeCurve.outputQ, sr));
        outputSatGain = dbToGainOrSilence (typeCurve.outputGainDb);
        for (auto* bank : { &bankA, &bankB })
            for (float hz : { typeCurve.loopLowPass1, typeCurve.loopLowPass2 })
                if (hz > 0.0f)
                    bank->saturationLowPass.add (makeOnePoleLowPass (hz, sr));
    }

    // Band limits; a steeper input edge gets the loop's own Q through the pre-filter.
    const int lowOrder = juce::jlimit (0, 6, juce::roundToInt (v (P::bandLowOrder)));
    const int highOrder = juce::jlimit (0, 6, juce::roundToInt (v (P::bandHighOrder)));
    const float lowQ = v (P::bandLowQ), loopQ = v (P::bandLowLoopQ), highQ = v (P::bandHighQ);
    preFilterOn = lowOrder >= 2 && lowQ > 0.0f && loopQ > 0.0f && lowQ > loopQ;
    if (preFilterOn)
        preFilter.set (makeQReshape (v (P::bandLow), loopQ, lowQ, sr));
    const float firstLowQ = preFilterOn ? loopQ : lowQ;
    for (auto* bank : { &bankA, &bankB })
    {
        auto& band = bank->band;
        band.count = 0;
        const auto butterworth = [&] (int order, float firstQ, auto pair, auto onePole)
        {
            for (int a = 0; a < order / 2 && band.count < 6; ++a)
            {
                double q = 1.0 / (2.0 * std::sin ((2 * a + 1) * pi / (2.0 * order)));
                if (a == 0 && firstQ > 0.0f)
                    q = firstQ;
                band.add (pair (q));
            }
            if (order % 2 == 1)
                band.add (onePole());
        };
        const float hi = v (P::bandHigh), lo = v (P::bandLow);
        butterworth (highOrder, highQ, [&] (double q) { return makeLowPass (hi, q, sr); }, [&] { return makeOnePoleLowPass (hi, sr); });
        butterworth (lowOrder, firstLowQ, [&] (double q) { return makeHighPass (lo, q, sr); }, [&] { return makeOnePoleHighPass (lo, sr); });
    }
    bandTrimGain = dbToGainOrSilence (v (P::bandTrim));

    // Output tone.
    outputTone[0].set (makeLowShelf (lowHz, bandGainDb (v (P::lowGain)), sr));
    outputTone[1].set (makePeak (midHz, midQ, plainGainDb (v (P::midGain)), sr));
    outputTone[2].set (makeHighShelf (highHz, plainGainDb (v (P::highGain)), sr));

    // A boost of the decay tone comes out of the loop level.
    loopTrim = dbToGain (-std::max ({ 0.0f, decayDb[0], decayDb[1], decayDb[2] }));

    // High cut and low cut along the style's curve points, scaled to the depth and frequency controls.
    auto hc = cutCurve (v (P::highCut), 0.0f, highCutKnobs, style.highCutHz, style.highCutDb);
    hc.depthDb *= v (P::hcDepth) / std::min (style.highCutDb[2], -0.1f);
    hc.hz *= v (P::hcFreq) / style.highCutHz[2];
    auto lc = cutCurve (v (P::lowCut), 0.12f, lowCutKnobs, style.lowCutHz, style.lowCutDb);
    lc.depthDb *= v (P::lcDepth) / std::min (style.lowCutDb[2], -0.1f);
    lc.hz *= v (P::lcFreq) / style.lowCutHz[2];
    const bool highCutActive = hc.depthDb < -0.01f;
    const auto highCut = toShelf (makeOnePoleLowPass (hc.hz, sr), dbToGain (hc.depthDb));
    rhythmHighCutOn = mode == rhythm && highCutActive;
    if (rhythmHighCutOn)
        rhythmHighCut.set (highCut);
    for (auto* bank : { &bankA, &bankB })
    {
        bank->highCutOn = mode != rhythm && highCutActive;
        if (bank->highCutOn)
            bank->highCut.set (highCut);
        bank->lowCut.count = 0;
        if (lc.depthDb < -0.01f)
            for (int k = 0; k < std::min (style.lowCutStages, 2); ++k)
                bank->lowCut.add (toShelf (makeOnePoleHighPass (lc.hz, sr), dbToGain (lc.depthDb)));
    }

    // Diffuser lengths.
    for (int c = 0; c < 2; ++c)
    {
        int sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            diffuserLengths[c][k] = std::max ((int) std::round (v (P::diffSize) * diffuserLengthsMs[c][k] * 0.001 * sr), 1);
            sum += diffuserLengths[c][k];
        }
        diffuserSum[c] = (float) sum;
    }

    // Timing targets.
    const double bpm = tempo.bpm.load (std::memory_order_relaxed);
    const float d1 = (float) delaySeconds (v (P::time), v (P::division));
    const float d2 = (float) delaySeconds (v (P::time2), v (P::division2));
    float off = v (P::offset) * 0.001f;
    const bool primeOn = params.on (P::prime) && mode <= dual;
    const float primeShift = v (P::primeShift);
    const float fbMix = v (P::fbMix);
    if (mode == single && primeOn)
        off *= 0.757f;
    const auto pos = [] (float x) { return std::max (x, 0.0f); };
    float* base = b.baseTarget;
    float* second = b.secondTarget;
    float* first = b.firstOffset;
    if (mode == dual && fbMix > 0.02f)
    {
        const float p = ! primeOn ? 0.0f
                        : primeShift >= 0.0f ? primeShift * 0.001f * 0.5f
                                             : 0.5f * std::min (0.00975f, 0.2f * pos (std::min (d2 + off / 2, d1 - off / 2)));
        base[0] = second[0] = pos (d1 - off / 2 - p);
        base[1] = second[1] = pos (d2 + off / 2 - p);
        first[0] = first[1] = -p;
    }
    else if (mode <= dual)
    {
        const float f = mode == single ? d1 : d2, k = 1.25f * off;
        base[0] = pos (d1 - k), base[1] = f + k, second[0] = d1 + k, second[1] = pos (f - k);
        first[0] = pos (d1 - 0.5f * off) - base[0];
        first[1] = (f + 0.5f * off) - base[1];
        if (primeOn)
        {
            float p = primeShift >= 0.0f ? primeShift * 0.001f
                                         : std::min (0.00975f, 0.2f * std::min ({ second[1], base[1], second[0], base[0] }));
            p = std::max (p, 0.0f);
            second[0] = pos (second[0] - p), second[1] = pos (second[1] - p);
            first[0] = pos (base[0] + first[0] - p) - base[0];
            first[1] = pos (base[1] + first[1] - p) - base[1];
        }
    }
    else if (mode == pingPong)
    {
        base[0] = base[1] = d1, second[0] = off + d2, second[1] = d1;
        first[0] = first[1] = 0.0f;
    }
    else
    {
        b.taps = currentRhythm (bpm, d1, off);
        for (int ch = 0; ch < 2; ++ch)
            base[ch] = second[ch] = b.taps.loopLength, first[ch] = 0.0f;
    }
    b.grooveAmount = v (P::groove) - 0.5f;
    if (mode == rhythm)
    {
        const float swing = (float) sr * b.taps.leftDelay[0] * b.grooveAmount * 0.5f;
        for (int j = 0; j < b.taps.count; ++j)
        {
            const float extra = j % 2 == 0 ? swing : 0.0f;
            b.tapPosition[0][j] = (float) sr * b.taps.leftDelay[j] + extra;
            b.tapPosition[1][j] = (float) sr * b.taps.rightDelay[j] + extra;
        }
    }

    if (firstBlock)
    {
        smoothedBase[0] = base[0], smoothedBase[1] = base[1];
        firstBlock = false;
    }
    for (int ch = 0; ch < 2; ++ch)
        smoothedSecond[ch] = second[ch] - base[ch] + smoothedBase[ch];

    // Accents, cross-feed and balance.
    for (int i = 0; i < 2; ++i)
    {
        const float a = mode == dual && i == 1 ? v (P::accent2) : v (P::accent);
        b.gainOdd[i] = mode == pingPong ? 1.0f : dbToGain (-40.0f * std::max (a - 0.5f, 0.0f));
        b.gainEven[i] = mode == pingPong ? 1.0f : dbToGain (-40.0f * std::max (0.5f - a, 0.0f));
    }
    const float theta = mode == dual ? fbMix * (float) pi / 2.0f : 0.0f;
    b.sinTheta = std::sin (theta), b.cosTheta = std::cos (theta);
    b.fbMixOn = mode == dual && fbMix > 0.02f;
    b.crossFb = b.sinTheta > 0.0f && v (P::feedback) > 0.02f;
    const float fbBal = mode == dual ? v (P::fbBal) : 0.5f;
    b.bal[0] = std::min (2.0f * (1.0f - fbBal), 1.0f), b.bal[1] = std::min (2.0f * fbBal, 1.0f);
    const float phi = (mode == single ? 0.5f : v (P::balance)) * (float) pi / 2.0f;
    b.gainLeft = sqrt2 * std::cos (phi), b.gainRight = sqrt2 * std::sin (phi);
    b.feelShift = (float) (sr * feelSeconds (v (P::feel), bpm));

    // Saturation.
    const auto& curve = type == customSatType ? styleSatCurves[styleIndex] : typeCurve;
    b.shape = SatShape::from (curve, v (P::satClip));
    b.makeupThreshold = curve.makeupThresholdDb + v (P::mkShift);
    b.makeupRate = v (P::mkRate);
    b.makeupMax = std::max (curve.makeupMaxDb + v (P::mkMax), 0.0f);
    b.trimSquared = dbToGain (curve.trimDb) * dbToGain (curve.trimDb);
    b.diffLoop = params.on (P::diffLoop), b.wobFB = params.on (P::wobFB), b.wobOut = params.on (P::wobOut);
    b.crossCompensated = b.diffLoop && b.fbMixOn;
    b.wobShape = juce::jlimit (0, 3, (int) v (P::wobShape));

    // Wobble.
    b.wobRate = std::pow (5000.0, (double) v (P::wobRate)) * 0.01;
    const float depthKnob = v (P::wobDepth);
    const double cents = depthKnob < 0.01f ? 0.0 : 1200.0 * std::exp ((depthKnob - 1.0) * 9.2);
    const double depthSeconds = std::min ((std::pow (2.0, cents / 1200.0) - 1.0) / (2.0 * pi * b.wobRate), 0.25);
    const float sync = v (P::wobSync);
    b.locked = sync >= 0.5f;
    b.lockOffset = sync - 0.5;
    b.lockCos = (float) std::cos (2.0 * pi * b.lockOffset);
    b.driftRate = b.wobRate * (1.0 + (0.5 - sync) * 0.2);
    b.wobStep = b.wobRate / sr, b.driftStep = b.driftRate / sr;
    b.follow = (float) std::min (40.0 * b.wobRate / sr, 1.0);

    // Loop gain: short echoes and the dual loops fade out below 5 % instead of resting at its gain.
    const float feedback = v (P::feedback);
    float g = feedbackGain (feedback);
    const float shortest = mode == rhythm ? b.taps.loopLength : mode == dual ? std::min (d1, d2) : d1;
    if ((shortest < 0.02f || mode == dual) && feedback < 0.05f)
        g = feedbackGain (0.05f) * feedback / 0.05f;
    loopGain.setTargetValue (g);
    inputGain.setTargetValue (dbToGainOrSilence (v (P::input)));
    outputGain.setTargetValue (dbToGainOrSilence (v (P::output)));
    widthKnob.setTargetValue (v (P::width));
    diffusionKnob.setTargetValue (v (P::diffAmount));
    wobbleDepth.setTargetValue ((float) (sr * depthSeconds));
    loopDrive.setTargetValue (dbToGain ((v (P::decaySat) - 0.5f) * 48.0f));
    outputDrive.setTargetValue (dbToGain ((v (P::outSat) - 0.5f) * 48.0f + v (P::saturation) * 30.0f));
}

forcedinline float EchoChamberEffect::read (const std::vector<float>& line, int index, double position) const noexcept
{
    const int length = (int) line.size();
    const double x = (double) index - position;
    int i = (int) std::floor (x);
    const auto t = (float) (x - (double) i);
    if (i < 0)
        i += length;
    if (i >= 1 && i + 2 < length)
    {
        const float* p = line.data() + i;
        if (t == 0.0f)   // whole-sample delays, common once the times settle: the cubic gives p[0] itself
            return p[0];
        return catmullRom (p[-1], p[0], p[1], p[2], t);
    }
    const auto at = [&] (int k) { return line[(size_t) (k < 0 ? k + length : k >= length ? k - length : k)]; };
    return catmullRom (at (i - 1), line[(size_t) i], at (i + 1), at (i + 2), t);
}

/** Where sample k of a read lands: the point before its cubic's span and the fraction past it. */
struct EchoChamberEffect::ReadPlaces
{
    int index[Scratch::size];
    float t[Scratch::size];
    bool still = false;        // consecutive samples read consecutive points, clear of the wrap
    bool fractional = false;   // some sample falls between points
};

forcedinline void EchoChamberEffect::locate (int start, const double* position, int count,
                                             ReadPlaces& places) const noexcept
{
    const int length = lineLength;
    int* __restrict index = places.index;
    float* __restrict t = places.t;
    const auto place = [&] (int w, double p, int& i, float& fraction)
    {
        const double x = (double) w - p;
        const double whole = std::floor (x);
        fraction = (float) (x - whole);
        i = (int) whole;
        i = i < 0 ? i + length : i;
        return x;
    };

    // A still position and no wrap of the write index: w - p is an integer minus p's fixed fraction, and rounding
    // that to the spacing of one binade takes the same amount off whatever the integer, so while every sample's
    // difference keeps the first's sign and binade (spacing below 1), the fraction repeats and the points follow on.
    int same = 0;
    for (int k = 0; k < count; ++k)
        same |= position[k] != position[0];
    if (same == 0 && count > 0 && start + count <= lineLength)
    {
        int i0 = 0, iLast = 0;
        float t0 = 0.0f, tLast = 0.0f;
        const double x0 = place (start, position[0], i0, t0);
        const double xLast = place (start + count - 1, position[0], iLast, tLast);
        const auto signAndExponent = [] (double x)
        {
            std::uint64_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            return (int) (bits >> 52);
        };
        const int e = signAndExponent (x0), magnitude = e & 0x7ff;
        if (e == signAndExponent (xLast) && magnitude >= 1023 && magnitude < 1023 + 52)
        {
            for (int k = 0; k < count; ++k)
                index[k] = i0 + k, t[k] = t0;
            places.still = i0 >= 1 && i0 + count + 1 < length;
            places.fractional = t0 != 0.0f;
            return;
        }
    }

    // read's index arithmetic for every sample, in a loop that vectorises.
    for (int k = 0; k < count; ++k)
    {
        int w = start + k;
        w = w >= lineLength ? w - lineLength : w;
        const double x = (double) w - position[k];
        const double whole = std::floor (x);
        t[k] = (float) (x - whole);
        const int i = (int) whole;
        index[k] = i < 0 ? i + length : i;
    }
    int apart = 0, fractional = 0;
    for (int k = 0; k < count; ++k)
        apart |= (index[k] - k) ^ index[0], fractional |= t[k] != 0.0f;
    places.still = apart == 0 && index[0] >= 1 && index[0] + count + 1 < length;
    places.fractional = fractional != 0;
}

forcedinline void EchoChamberEffect::gather (const std::vector<float>& line, const ReadPlaces& places, int count,
                                             float* out) const noexcept
{
    const int length = lineLength;
    const int* index = places.index;
    const float* t = places.t;
    if (places.still)   // a still tap away from the wrap: the points of consecutive samples follow each other
    {
        const float* p = line.data() + index[0];
        if (! places.fractional)   // a whole-sample delay: the cubic gives the points themselves
        {
            std::copy (p, p + count, out);
            return;
        }
        for (int k = 0; k < count; ++k)
        {
            const float cubic = catmullRom (p[k - 1], p[k], p[k + 1], p[k + 2], t[k]);
            out[k] = t[k] == 0.0f ? p[k] : cubic;
        }
        return;
    }
    const auto at = [&] (int k) { return line[(size_t) (k < 0 ? k + length : k >= length ? k - length : k)]; };
    for (int k = 0; k < count; ++k)
    {
        const int i = index[k];
        if (i >= 1 && i + 2 < length)
        {
            const float* p = line.data() + i;
            out[k] = t[k] == 0.0f ? p[0] : catmullRom (p[-1], p[0], p[1], p[2], t[k]);
        }
        else
            out[k] = catmullRom (at (i - 1), line[(size_t) i], at (i + 1), at (i + 2), t[k]);
    }
}

forcedinline void EchoChamberEffect::readBlock (const std::vector<float>& line, int start, const double* position,
                                                int count, float* out) const noexcept
{
    ReadPlaces places;
    locate (start, position, count, places);
    gather (line, places, count, out);
}

forcedinline void EchoChamberEffect::writeLine (std::vector<float>& line, int start, float* x, int count) noexcept
{
    // softClipAboveOne, whose tanh only loud samples need.
    int loud = 0;
    for (int k = 0; k < count; ++k)
        loud |= std::abs (x[k]) > 1.0f;
    if (loud != 0)
        for (int k = 0; k < count; ++k)
            x[k] = softClipAboveOne (x[k]);
    const int first = std::min (count, lineLength - start);
    std::copy (x, x + first, line.data() + start);
    std::copy (x + first, x + count, line.data());
}

forcedinline bool EchoChamberEffect::wobbleAdvance (int ch, double step) noexcept
{
    double& phase = wobblePhase[ch];
    phase += step;
    if (! (phase >= 1.0))
        return false;
    phase -= std::floor (phase);
    wobblePrevious[ch] = wobbleCurrent[ch];
    wobbleSeed[ch] = nextSeed (wobbleSeed[ch]);
    wobbleCurrent[ch] = seedValue (wobbleSeed[ch]);
    return true;
}

forcedinline void EchoChamberEffect::wobbleStep (float offsets[2]) noexcept
{
    const auto& b = *block;
    const bool sampleHold = b.wobShape == 1;
    const bool needShape = depthNow != 0.0f;

    const auto advance = [this] (int ch, double step) { return wobbleAdvance (ch, step); };
    const auto shapeAt = [&] (int ch, double phase)
    {
        switch (b.wobShape)
        {
            case 0: return wobblePrevious[ch] + (wobbleCurrent[ch] - wobblePrevious[ch]) * (float) (0.5 - 0.5 * std::cos (pi * phase));
            case 1: return wobbleCurrent[ch];
            case 2: return (float) std::sin (2.0 * pi * phase);
            default: return std::tanh (4.0f * (float) std::sin (2.0 * pi * phase));
        }
    };

    if (advance (0, b.wobStep) && b.locked)
        wobblePrevious[1] = wobblePrevious[0], wobbleCurrent[1] = wobbleCurrent[0];
    float value[2] {};
    const float left = sampleHold || needShape ? shapeAt (0, wobblePhase[0]) : 0.0f;
    value[0] = left;
    if (b.locked)
    {
        wobblePhase[1] = wobblePhase[0] + b.lockOffset;
        wobblePhase[1] -= std::floor (wobblePhase[1]);
        if (b.wobShape <= 1)
            value[1] = left * b.lockCos;
        else if (needShape)
            value[1] = shapeAt (1, wobblePhase[1]);
    }
    else
    {
        advance (1, b.driftStep);
        value[1] = sampleHold || needShape ? shapeAt (1, wobblePhase[1]) : 0.0f;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        if (sampleHold)
        {
            wobbleHeld[ch] += (value[ch] - wobbleHeld[ch]) * b.follow;
            value[ch] = wobbleHeld[ch];
        }
        offsets[ch] = value[ch] * (depthNow * 0.5f);
    }
}

forcedinline void EchoChamberEffect::wobbleSkip (int n, float offsets[2]) noexcept
{
    // wobbleStep's state changes at depth 0 with a shape other than S/H, whose values all come out as 0.
    const auto& b = *block;
    const auto advance = [this, n] (int ch, double step)
    {
        // Runs of steps that cannot wrap at once, the steps near a binade's top one at a time.
        bool wrapped = false;
        for (int i = 0; i < n;)
        {
            i += echochamber::advancePhase (wobblePhase[ch], step, n - i);
            if (i < n)
                wrapped = wobbleAdvance (ch, step) || wrapped, ++i;
        }
        return wrapped;
    };
    const bool wrapped = advance (0, b.wobStep);
    float right = 0.0f;
    if (b.locked)
    {
        if (wrapped)
            wobblePrevious[1] = wobblePrevious[0], wobbleCurrent[1] = wobbleCurrent[0];
        wobblePhase[1] = wobblePhase[0] + b.lockOffset;
        wobblePhase[1] -= std::floor (wobblePhase[1]);
        if (b.wobShape <= 1)
            right = 0.0f * b.lockCos;
    }
    else
        advance (1, b.driftStep);
    offsets[0] = 0.0f * (depthNow * 0.5f);
    offsets[1] = right * (depthNow * 0.5f);
}

void EchoChamberEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || lineLength == 0)
        return;

    const int mode = juce::jlimit (0, 3, (int) params.value (P::mode));
    updateBlock (mode);
    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, Scratch::size);
        float* part[2] = { io[0] + done, io[1] != nullptr ? io[1] + done : nullptr };
        processChunk (mode, part, n, done == 0);
        done += n;
    }
}

forcedinline void EchoChamberEffect::smoothStep (int mode, int i, bool start) noexcept
{
    const auto& b = *block;
    auto& s = *scratch;
    const auto stepSmoothed = [] (Smoothed& sm, float& now) { const bool moving = sm.isSmoothing(); now = sm.getNextValue(); return moving; };
    float widthNow, diffKnobNow;
    stepSmoothed (loopGain, s.fb[i]);
    stepSmoothed (inputGain, s.inG[i]);
    stepSmoothed (outputGain, outputGainNow);
    if (stepSmoothed (widthKnob, widthNow) || start)
    {
        const float knob = juce::jlimit (0.0f, 1.0f, widthNow);
        widthAmountNow = widthAmount (knob);
        normNow = std::sqrt (2.0f / (1.0f + widthAmountNow * widthAmountNow));
        kLNow = kRNow = 1.0f;
        if (mode == single && knob < 0.5f)
        {
            const float sn = std::min (2.1f * std::sin (knob * (float) pi / 3.0f), 1.0f);
            kLNow = std::sqrt (2.0f - sn * sn), kRNow = sn;
        }
    }
    if (stepSmoothed (diffusionKnob, diffKnobNow) || start)
    {
        diffusionNow = diffusionCoefficient (diffKnobNow);
        diffusionFactorNow = 1.0f - (1.0f - 0.1f * diffusionNow) * diffusionNow * diffusionNow;
    }
    const bool drivesMoving = stepSmoothed (loopDrive, loopDriveNow) | stepSmoothed (outputDrive, outputDriveNow);
    if (drivesMoving || start)
    {
        loopScaleNow = 1.0f / loopDriveNow;
        outputScaleNow = b.trimSquared * makeupGain (loopDriveNow, b.makeupThreshold, b.makeupRate, b.makeupMax)
                         * makeupGain (outputDriveNow, b.makeupThreshold, b.makeupRate, b.makeupMax) / outputDriveNow;
    }
    stepSmoothed (wobbleDepth, depthNow);
    s.outG[i] = outputGainNow;
    s.width[i] = widthAmountNow, s.norm[i] = normNow, s.kL[i] = kLNow, s.kR[i] = kRNow;
    s.diffusion[i] = diffusionNow;
    s.loopDrive[i] = loopDriveNow, s.loopScale[i] = loopScaleNow;
    s.outDrive[i] = outputDriveNow, s.outScale[i] = outputScaleNow;
    s.depth[i] = depthNow;
}

forcedinline void EchoChamberEffect::controlPass (int mode, int n, bool blockStart) noexcept
{
    const auto& b = *block;
    auto& s = *scratch;
    const double sr = sampleRate;
    const double top = (double) lineLength - 3.0;
    float lastKey[8] {};
    // With every ramp finished the smoothed values hold still: the first sample's serve the whole chunk.
    bool steady = true;
    for (auto* sm : { &loopGain, &inputGain, &outputGain, &widthKnob, &diffusionKnob, &loopDrive, &outputDrive, &wobbleDepth })
        steady = steady && ! sm->isSmoothing();

    const auto positions = [&] (int i, const float wobble[2], float outputCompensation)
    {
        double nearest = top;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double base = sr * smoothedBase[ch], second = sr * smoothedSecond[ch];
            const double groove = (mode == pingPong ? base : 0.5 * (base + second)) * b.grooveAmount * 0.5;
            const double wob = b.wobFB ? wobble[ch] : 0.0f;
            const double diffComp = diffusionFactorNow * diffuserSum[ch];
            s.loopRead[ch][i] = juce::jlimit (2.0, top, (mode == rhythm ? 0.0 : groove) + base + wob - (b.diffLoop ? diffComp : 0.0));
            s.crossRead[ch][i] = juce::jlimit (2.0, top, second - groove + wob - (b.crossCompensated ? diffComp : 0.0));
            s.shift[ch][i] = b.feelShift + wob - diffComp - outputCompensation;
            s.firstRead[ch][i] = juce::jlimit (1.0, top, sr * b.firstOffset[ch] + base + b.feelShift + groove + wob - diffComp - outputCompensation);
            nearest = std::min (nearest, s.loopRead[ch][i]);
            if (mode != rhythm)
                nearest = std::min (nearest, s.crossRead[ch][i]);
        }
        s.nearest[i] = nearest;
    };

    if (steady && n > 0)
    {
        smoothStep (mode, 0, blockStart);
        // Settled delays (one more smoothing step leaves them where they are) and no wobble depth: the read
        // positions hold still, and only the wobble's phases and random values move on.
        bool settled = depthNow == 0.0f && b.wobShape != 1;
        for (int ch = 0; ch < 2; ++ch)
            settled = settled && smoothedBase[ch] + (b.baseTarget[ch] - smoothedBase[ch]) * delayCoefficient == smoothedBase[ch]
                      && smoothedSecond[ch] + (b.secondTarget[ch] - smoothedSecond[ch]) * delayCoefficient == smoothedSecond[ch];
        if (settled)
        {
            float wobble[2];
            wobbleSkip (n, wobble);
            s.wobble[0][0] = wobble[0], s.wobble[1][0] = wobble[1];
            positions (0, wobble, b.wobOut ? depthNow * 0.5f + 2.0f : 0.0f);
            float* const floats[15] = { s.fb, s.inG, s.outG, s.width, s.norm, s.kL, s.kR, s.diffusion, s.loopDrive,
                                        s.loopScale, s.outDrive, s.outScale, s.depth, s.wobble[0], s.wobble[1] };
            double* const doubles[9] = { s.loopRead[0], s.crossRead[0], s.shift[0], s.firstRead[0], s.loopRead[1],
                                         s.crossRead[1], s.shift[1], s.firstRead[1], s.nearest };
            Scratch::SettledRow row {};
            for (int k = 0; k < 15; ++k)
                row.f[k] = floats[k][0];
            for (int k = 0; k < 9; ++k)
                row.d[k] = doubles[k][0];
            // A chunk like the last settled one finds its values in the arrays already.
            if (n <= s.settledLength && row == s.settled)
                return;
            const auto fill = [n] (auto* a) { std::fill (a + 1, a + n, a[0]); };
            for (auto* a : floats)
                fill (a);
            for (auto* a : doubles)
                fill (a);
            s.settled = row, s.settledLength = n;
            return;
        }
    }
    s.settledLength = 0;

    for (int i = 0; i < n; ++i)
    {
        const bool start = blockStart && i == 0;
        if (steady && i == 0)
            ;   // stepped above
        else if (steady)
        {
            s.fb[i] = s.fb[0], s.inG[i] = s.inG[0], s.outG[i] = s.outG[0];
            s.width[i] = s.width[0], s.norm[i] = s.norm[0], s.kL[i] = s.kL[0], s.kR[i] = s.kR[0];
            s.diffusion[i] = s.diffusion[0];
            s.loopDrive[i] = s.loopDrive[0], s.loopScale[i] = s.loopScale[0];
            s.outDrive[i] = s.outDrive[0], s.outScale[i] = s.outScale[0];
            s.depth[i] = s.depth[0];
        }
        else
            smoothStep (mode, i, start);

        for (int ch = 0; ch < 2; ++ch)
        {
            smoothedBase[ch] += (b.baseTarget[ch] - smoothedBase[ch]) * delayCoefficient;
            smoothedSecond[ch] += (b.secondTarget[ch] - smoothedSecond[ch]) * delayCoefficient;
        }

        float wobble[2];
        wobbleStep (wobble);
        s.wobble[0][i] = wobble[0], s.wobble[1][i] = wobble[1];

        const float outputCompensation = b.wobOut ? depthNow * 0.5f + 2.0f : 0.0f;
        // Once the delays have settled and nothing moves them, the read positions repeat the last sample's.
        const float key[] = { smoothedBase[0], smoothedBase[1], smoothedSecond[0], smoothedSecond[1],
                              b.wobFB ? wobble[0] : 0.0f, b.wobFB ? wobble[1] : 0.0f, diffusionFactorNow, outputCompensation };
        if (i > 0 && std::equal (std::begin (key), std::end (key), std::begin (lastKey)))
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                s.loopRead[ch][i] = s.loopRead[ch][i - 1], s.crossRead[ch][i] = s.crossRead[ch][i - 1];
                s.shift[ch][i] = s.shift[ch][i - 1], s.firstRead[ch][i] = s.firstRead[ch][i - 1];
            }
            s.nearest[i] = s.nearest[i - 1];
            continue;
        }
        std::copy (std::begin (key), std::end (key), std::begin (lastKey));
        positions (i, wobble, outputCompensation);
    }
}

// A kernel: every instruction-set build computes the same floats, as the file is built without contraction.
void EchoChamberEffect::processChunk (int mode, float* const* io, int n, bool blockStart) noexcept
{
    runKernel ([&, mode, io, n, blockStart] () {
        using namespace echochamber;
        const auto& b = *block;
        auto& s = *scratch;
        controlPass (mode, n, blockStart);

        {
            const float* in0 = io[0];
            const float* in1 = io[1] != nullptr ? io[1] : io[0];
            float* __restrict x0 = s.x[0];
            float* __restrict x1 = s.x[1];
            if (mode == pingPong)
                for (int i = 0; i < n; ++i)
                    x0[i] = (in0[i] * s.inG[i] + in1[i] * s.inG[i]) * 0.5f, x1[i] = 0.0f;
            else
                for (int i = 0; i < n; ++i)
                    x0[i] = in0[i] * s.inG[i], x1[i] = in1[i] * s.inG[i];
        }

        // The loops' shortest read reaches back at least one segment, so within a segment every loop input comes from
        // samples written before it and each stage can run over the whole segment.
        for (int from = 0; from < n;)
        {
            int to = from + 1;
            // Eight samples at a time while all of them pass, in a test without a branch per sample.
            for (int pass = 1; pass != 0 && to + 8 <= n;)
            {
                for (int k = 0; k < 8; ++k)
                    pass &= s.nearest[to + k] >= (double) (to + k - from + 3);
                to += pass * 8;
            }
            while (to < n && s.nearest[to] >= (double) (to - from + 3))
                ++to;
            loopSegment (mode, from, to);
            from = to;
        }

        // Output mix.
        // The wet signals are spent: their arrays take the mix (rhythm's is the odd ones as they are).
        {
            float* __restrict o0 = s.wetOdd[0];
            float* __restrict o1 = s.wetOdd[1];
            const float* __restrict e0 = s.wetEven[0];
            const float* __restrict e1 = s.wetEven[1];
            if (mode == pingPong)
                for (int i = 0; i < n; ++i)
                    o0[i] = (o0[i] + o1[i] + e1[i]) * b.gainLeft, o1[i] = e0[i] * b.gainRight;
            else if (mode != rhythm)
                for (int i = 0; i < n; ++i)
                    o0[i] = (o0[i] * b.gainOdd[0] + e0[i] * b.gainEven[0]) * b.gainLeft,
                    o1[i] = (o1[i] * b.gainOdd[1] + e1[i] * b.gainEven[1]) * b.gainRight;
        }

        // Output chain.
        if (! b.diffLoop)
            for (int ch = 0; ch < 2; ++ch)
                outputDiffuser.processBlock (s.wetOdd[ch], n, ch, diffuserLengths[ch], s.diffusion);
        for (int i = 0; i < n; ++i)
            s.out[i] = Lanes { s.wetOdd[0][i], s.wetOdd[1][i], 0.0f, 0.0f };
        auto& chain = s.chain;
        chain.begin();
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto& t : outputTone)
                chain.add (ch, t, ch);
            chain.add (ch, styleFilters, ch);
        }
        chain.run (s.out, n);
        SatLanes sat;
        for (int ch = 0; ch < 2; ++ch)
            sat.load (ch, satOut, ch);
        saturateBlock<2> (sat, b.shape, satTiming, reinterpret_cast<float*> (s.out), n, s.outDrive, s.outScale, s.sat);
        for (int ch = 0; ch < 2; ++ch)
            sat.store (ch, satOut, ch);
        if (outputSatLowPass.count == 1)
        {
            chain.begin();
            for (int ch = 0; ch < 2; ++ch)
                chain.add (ch, outputSatLowPass, ch);
            chain.run (s.out, n);
            for (int i = 0; i < n; ++i)
                s.out[i] *= outputSatGain;
        }
        if (b.wobOut)
        {
            int index = wobbleIndex;
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& line = wobbleLine[ch];
                index = wobbleIndex;
                for (int i = 0; i < n; ++i)
                {
                    line[(size_t) index] = s.out[i][ch];
                    const double position = juce::jlimit (2.0, (double) wobbleLength - 3.0, s.depth[i] * 0.5 + 2.0 + s.wobble[ch][i]);
                    s.out[i][ch] = read (line, index, position);
                    if (++index >= wobbleLength)
                        index = 0;
                }
            }
            wobbleIndex = index;
        }
        else
            wobbleIndex = (wobbleIndex + n) % wobbleLength;

        LaneBits over {};
        for (int i = 0; i < n; ++i)
        {
            const Lanes o = s.out[i] * s.outG[i] * bandTrimGain;
            s.out[i] = o;
            over |= (Lanes) ((LaneBits) o & 0x7fffffff) > 1.0f;
        }
        if ((over[0] | over[1]) != 0)   // the limit's tanh only for loud samples
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    s.out[i][ch] = finalLimit (s.out[i][ch]);
        for (int i = 0; i < n; ++i)
        {
            const float o[2] = { s.out[i][0], s.out[i][1] };
            const float m = (o[0] * s.kL[i] + o[1] * s.kR[i]) * 0.5f;
            const float side = (o[0] * s.kL[i] - o[1] * s.kR[i]) * 0.5f * s.width[i];
            io[0][i] = (m + side) * s.norm[i];
            if (io[1] != nullptr)
                io[1][i] = (m - side) * s.norm[i];
        }
        // Only the asymmetric curves make DC; the symmetric ones keep their output as it was.
        if (b.shape.asymmetric)
            for (int ch = 0; ch < (io[1] != nullptr ? 2 : 1); ++ch)
                for (int i = 0; i < n; ++i)
                    io[ch][i] = outputBlockers[ch].process (io[ch][i], satTiming.dc);
        else
            outputBlockers[0].reset(), outputBlockers[1].reset();
    });
}

forcedinline void EchoChamberEffect::prefetch (const std::vector<float>& line, int from, int length) const noexcept
{
    constexpr int perCacheLine = 16;
    while (from >= lineLength)   // callers stay within a line's length either side
        from -= lineLength;
    while (from < 0)
        from += lineLength;
    for (int k = 0; k < length + perCacheLine; k += perCacheLine)
    {
        int i = from + std::min (k, length);
        if (i >= lineLength)
            i -= lineLength;
        __builtin_prefetch (line.data() + i);
    }
}

forcedinline void EchoChamberEffect::loopSegment (int mode, int from, int to) noexcept
{
    using namespace echochamber;
    const auto& b = *block;
    auto& s = *scratch;
    const int count = to - from;
    const int start = writeIndex;
    const auto at = [this, start] (int k) { const int w = start + k; return w >= lineLength ? w - lineLength : w; };

    // The lines are far larger than the caches: ask for the stretches the next segment of this length will read
    // and write (this one's were asked for by the segment before), so that they arrive while this one runs.
    const int next = start + count;
    const auto fetch = [this, next, count] (const std::vector<float>& line, const double* first, const double* last)
    {
        const int back = (int) std::max (*first, *last) + 3, ahead = (int) std::min (*first, *last) - 3;
        if (back - ahead <= Scratch::size)   // a delay gliding far within the segment reads too widely to be worth it
            prefetch (line, next - back, count + back - ahead);
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        prefetch (inputLine[ch], next, count);
        prefetch (loopA[ch], next, count);
        if (mode == rhythm)
        {
            fetch (loopA[ch], s.loopRead[ch] + from, s.loopRead[ch] + to - 1);
            continue;
        }
        prefetch (loopB[ch], next, count);
        fetch (inputLine[ch], s.firstRead[ch] + from, s.firstRead[ch] + to - 1);
        fetch (loopB[ch], s.loopRead[ch] + from, s.loopRead[ch] + to - 1);
        fetch (loopA[ch], s.crossRead[ch] + from, s.crossRead[ch] + to - 1);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = s.x[ch] + from;
        if (preFilterOn)
            for (int k = 0; k < count; ++k)
                x[k] = preFilter.process (x[k], ch);
        const int first = std::min (count, lineLength - start);
        std::copy (x, x + first, inputLine[ch].data() + start);
        std::copy (x + first, x + count, inputLine[ch].data());
    }

    Lanes* v = s.loop + from;
    const bool runB = mode == single || mode == dual;
    float r[4][Scratch::size];
    float* const lane[4] = { s.lane[0] + from, s.lane[1] + from, s.lane[2] + from, s.lane[3] + from };
    if (mode == rhythm)
    {
        const double low = b.taps.panned ? 2.0 : 1.0;
        const double top = (double) lineLength - 3.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            float* sums = r[0];
            std::fill (sums, sums + count, 0.0f);
            const double* shift = s.shift[ch] + from;
            for (int j = 0; j < b.taps.count; ++j)
            {
                double p[Scratch::size];
                for (int k = 0; k < count; ++k)
                    p[k] = juce::jlimit (low, top, (double) b.tapPosition[ch][j] + shift[k]);
                const float gain = ch == 0 ? b.taps.leftGain[j] : b.taps.rightGain[j];
                if (b.taps.panned)
                {
                    ReadPlaces places;
                    locate (start, p, count, places);
                    gather (inputLine[0], places, count, r[1]);
                    gather (inputLine[1], places, count, r[2]);
                    for (int k = 0; k < count; ++k)
                        sums[k] += 0.5f * (r[1][k] + r[2][k]) * gain;
                }
                else
                {
                    readBlock (inputLine[ch], start, p, count, r[1]);
                    for (int k = 0; k < count; ++k)
                        sums[k] += r[1][k] * gain;
                }
            }
            if (rhythmHighCutOn)
                for (int k = 0; k < count; ++k)
                    sums[k] = rhythmHighCut.process (sums[k], ch);
            readBlock (loopA[ch], start, s.loopRead[ch] + from, count, r[1]);
            for (int k = 0; k < count; ++k)
                lane[ch][k] = sums[k] + s.fb[from + k] * r[1][k], lane[2 + ch][k] = 0.0f;
        }
    }
    else
    {
        const float* fb = s.fb + from;
        for (int ch = 0; ch < 2; ++ch)
        {
            const int other = 1 - ch;
            const double* loopRead = s.loopRead[ch] + from;
            const double* crossRead = s.crossRead[ch] + from;
            const float sgn = ch == 0 ? b.sinTheta : -b.sinTheta;
            float* tap = r[0];
            // All lines have one length, so reads at the same positions share their places.
            ReadPlaces loopPlaces, crossPlaces;
            readBlock (inputLine[ch], start, s.firstRead[ch] + from, count, tap);
            locate (start, loopRead, count, loopPlaces);
            gather (loopB[ch], loopPlaces, count, r[1]);
            locate (start, crossRead, count, crossPlaces);
            gather (loopA[ch], crossPlaces, count, r[2]);
            if (b.crossFb)
            {
                gather (loopB[other], loopPlaces, count, r[3]);
                for (int k = 0; k < count; ++k)
                    lane[ch][k] = tap[k] + (r[1][k] * b.cosTheta + sgn * r[3][k]) * b.bal[ch] * fb[k];
                gather (loopA[other], crossPlaces, count, r[3]);
                for (int k = 0; k < count; ++k)
                    lane[2 + ch][k] = (r[2][k] * b.cosTheta + sgn * r[3][k]) * fb[k];
                continue;
            }
            if (b.sinTheta > 0.0f)
            {
                // extra, kept in tap's place once tap has been used
                float* extra = r[3];
                gather (loopA[other], loopPlaces, count, extra);
                for (int k = 0; k < count; ++k)
                    extra[k] = extra[k] * b.bal[other];
                float o[Scratch::size];
                gather (loopB[other], loopPlaces, count, o);
                for (int k = 0; k < count; ++k)
                    extra[k] = extra[k] + sgn * o[k];
            }
            else
                std::fill (r[3], r[3] + count, 0.0f);
            for (int k = 0; k < count; ++k)
            {
                const float fA = mode == pingPong ? fb[k] : fb[k] * b.cosTheta;
                const float fB = mode == pingPong ? 1.0f : fb[k] * b.cosTheta * b.bal[ch];
                lane[ch][k] = tap[k] + fA * r[1][k] + r[3][k] * fb[k];
                lane[2 + ch][k] = r[2][k] * fB;
            }
        }
    }

    joinLanes (lane, v, count);

    // The loop passes: saturation, then the banks' sections, then the loop diffusion.
    const int lanes = runB ? 4 : 2;
    SatLanes sat;
    for (int l = 0; l < lanes; ++l)
        sat.load (l, l < 2 ? satA : satB, l & 1);
    auto* values = reinterpret_cast<float*> (v);
    if (runB)
        saturateBlock<4> (sat, b.shape, satTiming, values, count, s.loopDrive + from, s.loopScale + from, s.sat);
    else   // ping-pong's loop B input passes unsaturated
        saturateBlock<2> (sat, b.shape, satTiming, values, count, s.loopDrive + from, s.loopScale + from, s.sat);
    for (int l = 0; l < lanes; ++l)
        sat.store (l, l < 2 ? satA : satB, l & 1);
    auto& chain = s.chain;
    chain.begin();
    for (int l = 0; l < lanes; ++l)
    {
        auto& bank = l < 2 ? bankA : bankB;
        const int ch = l & 1;
        const bool diffused = l < 2 || b.fbMixOn;
        chain.add (l, bank.decayLow, ch);
        chain.add (l, bank.decayPeak, ch);
        chain.add (l, bank.decayHigh, ch);
        if (diffused)
        {
            chain.add (l, bank.lowCut, ch);
            chain.add (l, bank.band, ch);
        }
        chain.add (l, bank.saturationLowPass, ch);
        if (bank.highCutOn)
            chain.add (l, bank.highCut, ch);
    }
    chain.run (v, count);
    splitLanes (v, lane, count);
    if (b.diffLoop)
        for (int l = 0; l < lanes; ++l)
            if (l < 2 || b.fbMixOn)
                (l < 2 ? diffuserA : diffuserB).processBlock (lane[l], count, l & 1, diffuserLengths[l & 1], s.diffusion + from);

    const float trim = loopTrim;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* wetOdd = s.wetOdd[ch] + from;
        float* wetEven = s.wetEven[ch] + from;
        float* line = r[0];
        for (int k = 0; k < count; ++k)
            wetOdd[k] = lane[ch][k], line[k] = lane[ch][k] * trim;
        writeLine (loopA[ch], start, line, count);
        if (mode == rhythm)
        {
            std::fill (wetEven, wetEven + count, 0.0f);
            continue;
        }
        const float* yB = lane[2 + ch];
        if (mode == pingPong)
        {
            for (int k = 0; k < count; ++k)
                wetEven[k] = yB[k] / trim;
            yB = wetEven;
        }
        else if (b.crossFb)
            for (int k = 0; k < count; ++k)
                wetEven[k] = yB[k] * b.bal[ch];
        else
            std::copy (yB, yB + count, wetEven);
        for (int k = 0; k < count; ++k)
            line[k] = yB[k] * trim;
        writeLine (loopB[ch], start, line, count);
    }
    writeIndex = at (count);
}
} // namespace lumvar
