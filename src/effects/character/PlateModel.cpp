/*
 * Turns the plate reverb's knob positions into the numbers its signal path runs on: delay lengths,
 * tap weights, loop losses, filter coefficients, gains and gate times. Constant tables hold each
 * plate's character, and the PlateModel functions look them up, interpolate them and scale them to
 * the sample rate. A decay first becomes a breakpoint and fraction, then six loss rates, which
 * loopRates floors; loopLoss combines those with a loop time from tankGeometry to give a gain and
 * five shelves. The functions keep no state apart from tables built on first use, while PlateLine
 * owns and resets its delay memory.
 */
#include "effects/character/PlateModel.h"

#include "core/ParameterRows.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lumvar
{
namespace
{
using namespace params;
using P = PlateModel::P;

// Takes a value in Hz and moves to kHz from 1000 up. Two decimals are kept below 10 kHz and one
// above, so 1500 reads as 1.50 kHz and 12500 as 12.5 kHz.
juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return whole (hz) + " Hz";
}

juce::String decayText (float v)
{
    // The same 0.995 threshold is used in lookupDecay, where the loop jumps to the last table row.
    // Change both together, or the text and the sound will disagree about where infinite decay
    // begins.
    if (v >= 0.995f)
        return "Infinite";
    const auto seconds = 0.5f * std::pow (128.0f, unit01 (v));
    return decimals (seconds, seconds < 10.0f ? 2 : 1) + " s";
}

// Mirrors targets(), which turns the same 0 to 1 range into 0 to 0.25 s of samples.
juce::String preDelayText (float v) { return whole (250.0f * unit01 (v)) + " ms"; }
juce::String percentText (float v) { return whole (100.0f * v) + " %"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
// The exponential maps here and in the next two lines repeat those in filters(): 20 Hz to 1 kHz
// for the low cut, 1 to 20 kHz for the high cut and 20 Hz to 20 kHz for the bands. Any change of
// range has to be made in both places.
juce::String lowCutText (float v) { return frequencyText (20.0f * std::pow (50.0f, unit01 (v))); }
juce::String highCutText (float v) { return frequencyText (1000.0f * std::pow (20.0f, unit01 (v))); }
juce::String bandFreqText (float v) { return frequencyText (20.0f * std::pow (1000.0f, unit01 (v))); }
// Shows the base Q, from 0.1 to 10; the default 0.4225 gives about 0.70. filters() then adjusts it
// for the band's gain and frequency, so the Q that runs can differ from the one displayed.
juce::String bandQText (float v) { return decimals (0.1f * std::pow (100.0f, unit01 (v)), 2); }

juce::String panText (float v)
{
    // Rounding comes before the side is chosen, so a pan too small to show reads as plain 0 rather
    // than L 0 or R 0. For example 0.01 x 45 = 0.45 rounds to 0.
    const auto n = juce::roundToInt (45.0f * v);
    if (n == 0)
        return "0";
    // The suffix is written as UTF-8 bytes, so it goes through CharPointer_UTF8; a juce::String
    // made straight from a char pointer expects plain ASCII.
    return juce::String (n < 0 ? "L " : "R ") + juce::String (std::abs (n)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

juce::String gateText (float v)
{
    // Matches the test for g.on in gateSettings(): from 0.999 up the gate is disabled instead of
    // sitting at a 0 dB threshold.
    if (v >= 0.999f)
        return "Off";
    return decimals (40.0f * unit01 (v) - 40.0f, 1) + " dB";
}

// Repeats the maxAttenuation formula of gateSettings() with the sign turned. The knob runs from
// about -2.4 dB through -4.3 dB at 0.5 to -9.8 dB at 1; squaring it puts the finer steps at the
// shallow end.
juce::String gateDepthText (float v)
{
    const auto c = unit01 (v);
    return decimals (-2.4f - (499.0f * c * c + 1.0f) * 0.0148f, 1) + " dB";
}

// The position in this list sets the filter order in filters(), as 1 shifted left by the index: 6
// gives order 1, 12 order 2 and 24 order 4. A new or moved entry would break that rule.
const juce::StringArray slopes { "6", "12", "24" };

// The order of the choice labels is part of the model. A plate's index selects its row in the
// plate tables below, and electronics index 2, Clean, is treated separately by driveGains(). The
// plate names are also repeated in plateNames().
const Row rows[] = {
    //       id             label             start    end    step    default
    choice ("plate",       "Plate",          { "Tin", "Steel", "Deep", "Foil", "Classic" }, 4),
    choice ("electronics", "Electronics",    { "Tube", "Solid", "Clean" }, 0),
    linear ("decay",       "Decay",            0.0f,   1.0f, 0.001f, 0.3f,    decayText),
    linear ("preDelay",    "Pre-Delay",        0.0f,   1.0f, 0.001f, 0.0f,    preDelayText),
    linear ("modulation",  "Modulation",       0.0f,   1.0f, 0.001f, 0.25f,   percentText),
    linear ("drive",       "Drive",          -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("level",       "Level",          -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("lowCut",      "Low Cut",          0.0f,   1.0f, 0.001f, 0.0f,    lowCutText),
    linear ("highCut",     "High Cut",         0.0f,   1.0f, 0.001f, 1.0f,    highCutText),
    choice ("lowSlope",    "Low Cut Slope",  slopes, 1),
    choice ("highSlope",   "High Cut Slope", slopes, 1),
    toggle ("eq",          "EQ", false),
    linear ("eq1Gain",     "EQ 1 Gain",      -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("eq1Freq",     "EQ 1 Freq",        0.0f,   1.0f, 0.001f, 0.392f,  bandFreqText),   // about 300 Hz
    linear ("eq1Q",        "EQ 1 Q",           0.0f,   1.0f, 0.001f, 0.4225f, bandQText),
    linear ("eq2Gain",     "EQ 2 Gain",      -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("eq2Freq",     "EQ 2 Freq",        0.0f,   1.0f, 0.001f, 0.667f,  bandFreqText),   // about 2 kHz
    linear ("eq2Q",        "EQ 2 Q",           0.0f,   1.0f, 0.001f, 0.4225f, bandQText),
    linear ("width",       "Width",            0.0f,   1.0f, 0.001f, 1.0f,    percentText),
    linear ("pan",         "Pan",             -1.0f,   1.0f, 0.001f, 0.0f,    panText),
    linear ("gate",        "Gate",             0.0f,   1.0f, 0.001f, 1.0f,    gateText),
    linear ("gateDepth",   "Gate Depth",       0.0f,   1.0f, 0.001f, 0.5f,    gateDepthText),
    toggle ("enabled",     "On", true),
};
// Catches a row added or removed without its P entry. It compares counts alone, so two rows
// swapped against the enum would still compile and would have to be noticed by hand.
static_assert (std::size (rows) == (size_t) P::count);

constexpr double pi = juce::MathConstants<double>::pi;
constexpr int numPlates = PlateModel::numPlates;
// One entry for each decay breakpoint and each row of a plate's rate table. lookupDecay and
// levelCompensationAt also contain the literals 34 and 19, which have to be revised if this number
// changes.
constexpr int numBreakpoints = 36;

// Tank scale, diffuser scale, extra-tap weight, tap weight B (rows 1, 4), tap weight C (rows 2, 3, 5, 6).
struct PlateShape { float tankScale, diffuserScale, extraTap, tapB, tapC; };
// tankSizes() allocates without looking at the plate, which puts limits on these scales: tankScale
// must stay at or below 1, and diffuserScale at or below 1.5, the value Foil already uses. Larger
// values could make a delay longer than its buffer.
constexpr PlateShape plateModelTable[numPlates] = {
    { 0.2f,   0.439f, 2.355f, 0.689f, 1.009f },   // Tin
    { 0.301f, 0.902f, 1.847f, 0.604f, 0.917f },   // Steel
    { 0.461f, 0.883f, 1.05f,  0.348f, 1.676f },   // Deep
    { 0.202f, 1.5f,   1.491f, 0.695f, 0.495f },   // Foil
    { 0.37f,  1.225f, 0.691f, 0.0f,   1.226f },   // Classic
};

// Extra pre-delay in samples at 48 kHz; echo length in ms and its amount at decay 0, 0.1, 0.2, 0.3; the
// weights of the four diffuser stages in the output; early gain at decay 0 to 0.4.
struct PlateShort { float extraDelay, echoMs; float echo[4]; float diffuserTaps[4]; float early[5]; };
// echoSizes() allocates 0.2 s for the echo, so echoMs has to stay below 200; Classic's 160 is the
// longest here. Foil's four zero amounts mean it gets no echo at any decay.
constexpr PlateShort plateShortTable[numPlates] = {
    { 48.0f, 40.0f,  { 0.698f, 0.613f, 0.395f, 0.0f },   { 0.961f, 0.901f, 0.0f, 0.412f },   { 1, 1, 1, 1, 1 } },
    { 7.0f,  130.0f, { 0.256f, 0.279f, 0.252f, 0.011f }, { 0.0f, 0.0f, 0.0f, 0.0f },         { 1, 1, 1, 1, 1 } },
    { 0.0f,  130.0f, { 0.389f, 0.392f, 0.365f, 0.232f }, { 0.0f, 0.427f, 0.434f, 0.0f },     { 1, 1, 1, 1, 1 } },
    { 20.0f, 130.0f, { 0.0f, 0.0f, 0.0f, 0.0f },         { 0.0f, 0.018f, 0.0f, 0.582f },     { 1, 1, 1, 1, 1 } },
    { 0.0f,  160.0f, { 0.338f, 0.355f, 0.431f, 0.438f }, { 0.0f, 0.142f, 0.212f, 0.422f },   { 0.562f, 0.658f, 0.837f, 0.967f, 1.29f } },
};

constexpr float plateDecayBreakpoints[numBreakpoints] = {
    0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.375f, 0.4f, 0.4125f, 0.425f, 0.4375f, 0.45f, 0.4625f,
    0.475f, 0.5f, 0.55f, 0.6f, 0.65f, 0.675f, 0.6875f, 0.7f, 0.75f, 0.775f, 0.8f, 0.85f, 0.875f, 0.9f, 0.925f,
    0.9375f, 0.95f, 0.9625f, 0.975f, 0.9875f, 1.0f
};

// Shelf corners in Hz: c0 low shelf, c1 to c3 high shelves, c4 low shelf.
constexpr std::array<float, 5> plateCorners[numPlates] = {
    {{ 180.0f, 1000.0f, 5000.0f, 12000.0f, 140.0f }},
    {{ 120.0f, 4000.0f, 12000.0f, 16000.0f, 140.0f }},
    {{ 250.0f, 1000.0f, 5000.0f, 12000.0f, 140.0f }},
    {{ 80.0f, 1000.0f, 5000.0f, 12000.0f, 140.0f }},
    {{ 400.0f, 1000.0f, 5000.0f, 12000.0f, 140.0f }},
};

/*  Decay rates in dB per second at each breakpoint: r0 broadband, r1 low shelf at c0, r2 to r4 high shelves at
    c1 to c3, r5 low shelf at c4; positive rates attenuate.

    The broadband column is the measured one. The shelf columns were measured only at a few decays per plate
    (the Tin and Classic rows 0, 16 and 35, Steel 4 and 28, Deep 9, Foil 23), which are kept exactly. The rows
    between two measured ones interpolate each shelf rate linearly in the broadband rate r0, so the extra
    loss above or below a corner follows the plate's overall damping as the decay changes. Rows outside the
    measured span keep the nearest measured row's shelf-to-broadband ratios (scaled by max(r0, 0)), so short
    decays darken in proportion and the near-infinite rows tend to flat. Some measured rows leave a region
    with a net negative rate; the loop never runs those as they stand (see loopRates). */
constexpr std::array<std::array<std::array<float, 6>, numBreakpoints>, numPlates> plateDecayRates = {{
    {{   // Tin
        { 66.4449, 65.4909, -3.0514, 31.6298, -55.3147, -75.6194 },   // 0
        { 61.3253, 58.2603, -2.7933, 28.8411, -45.6278, -67.9397 },   // 1
        { 55.2683, 49.7057, -2.4879, 25.5418, -34.1671, -58.8539 },   // 2
        { 46.6123, 37.4804, -2.0514, 20.8268, -17.7889, -45.8695 },   // 3
        { 41.5276, 30.2991, -1.795, 18.0571, -8.168, -38.2422 },   // 4
        { 36.2785, 22.8855, -1.5304, 15.1978, 1.764, -30.3683 },   // 5
        { 31.7304, 16.462, -1.301, 12.7204, 10.3696, -23.5459 },   // 6
        { 27.6965, 10.7648, -1.0976, 10.5231, 18.0022, -17.4948 },   // 7
        { 26.5122, 9.0921, -1.0379, 9.878, 20.2431, -15.7183 },   // 8
        { 24.9289, 6.856, -0.9581, 9.0156, 23.2389, -13.3433 },   // 9
        { 23.5557, 4.9165, -0.8889, 8.2676, 25.8372, -11.2834 },   // 10
        { 20.9664, 1.2595, -0.7583, 6.8572, 30.7364, -7.3993 },   // 11
        { 19.9479, -0.1789, -0.707, 6.3024, 32.6636, -5.8715 },   // 12
        { 18.9663, -1.5653, -0.6575, 5.7677, 34.5209, -4.3991 },   // 13
        { 17.4101, -3.7632, -0.579, 4.92, 37.4654, -2.0647 },   // 14
        { 16.5081, -5.0371, -0.5335, 4.4287, 39.1721, -0.7117 },   // 15
        { 14.3044, -8.1495, -0.4224, 3.2283, 43.3418, 2.594 },   // 16
        { 10.3156, -5.9257, -0.3624, 3.1278, 31.2429, 1.9115 },   // 17
        { 7.6262, -4.4264, -0.322, 3.06, 23.0854, 1.4513 },   // 18
        { 6.247, -3.6575, -0.3013, 3.0252, 18.902, 1.2154 },   // 19
        { 5.4862, -3.2334, -0.2898, 3.006, 16.5943, 1.0852 },   // 20
        { 5.2678, -3.1116, -0.2866, 3.0005, 15.9319, 1.0478 },   // 21
        { 5.5494, -3.2686, -0.2908, 3.0076, 16.786, 1.096 },   // 22
        { 4.0053, -2.4078, -0.2676, 2.9687, 12.1024, 0.8318 },   // 23
        { 3.6091, -2.1869, -0.2616, 2.9587, 10.9007, 0.764 },   // 24
        { 3.2476, -1.9853, -0.2562, 2.9496, 9.8042, 0.7021 },   // 25
        { 2.2805, -1.4462, -0.2417, 2.9252, 6.8707, 0.5367 },   // 26
        { 1.9599, -1.2675, -0.2368, 2.9171, 5.8983, 0.4818 },   // 27
        { 1.5415, -1.0342, -0.2306, 2.9066, 4.6292, 0.4102 },   // 28
        { 1.2123, -0.8507, -0.2256, 2.8983, 3.6307, 0.3539 },   // 29
        { 1.0121, -0.7391, -0.2226, 2.8932, 3.0234, 0.3196 },   // 30
        { 0.8769, -0.6637, -0.2206, 2.8898, 2.6133, 0.2965 },   // 31
        { 0.8757, -0.663, -0.2205, 2.8898, 2.6097, 0.2963 },   // 32
        { 0.7703, -0.6043, -0.219, 2.8871, 2.29, 0.2783 },   // 33
        { 0.766, -0.6019, -0.2189, 2.887, 2.2769, 0.2775 },   // 34
        { 0.0545, -0.2052, -0.2082, 2.8691, 0.1188, 0.1558 },   // 35
    }}, {{   // Steel
        { 94.2977, 102.1828, -122.9698, 179.8014, 122.33, -80.4671 },   // 0
        { 92.2979, 100.0158, -120.3619, 175.9883, 119.7357, -78.7606 },   // 1
        { 88.9085, 96.343, -115.942, 169.5256, 115.3388, -75.8683 },   // 2
        { 86.0963, 93.2956, -112.2747, 164.1635, 111.6906, -73.4686 },   // 3
        { 73.7698, 79.9384, -96.2002, 140.66, 95.6997, -62.95 },   // 4
        { 41.7435, 44.0672, -53.8561, 83.3961, 49.3895, -34.2693 },   // 5
        { 28.2575, 28.9622, -36.0253, 59.2828, 29.8887, -22.1921 },   // 6
        { 27.1177, 27.6855, -34.5183, 57.2448, 28.2406, -21.1714 },   // 7
        { 20.2657, 20.0109, -25.4588, 44.9933, 18.3325, -15.0351 },   // 8
        { 18.1095, 17.5959, -22.6079, 41.1379, 15.2147, -13.1042 },   // 9
        { 12.9069, 11.7687, -15.7292, 31.8355, 7.6917, -8.4451 },   // 10
        { 10.1347, 8.6637, -12.0639, 26.8788, 3.6831, -5.9625 },   // 11
        { 8.8086, 7.1783, -10.3106, 24.5077, 1.7655, -4.7749 },   // 12
        { 7.978, 6.248, -9.2124, 23.0225, 0.5645, -4.0311 },   // 13
        { 6.9705, 5.1196, -7.8803, 21.2211, -0.8924, -3.1288 },   // 14
        { 6.1905, 4.2459, -6.849, 19.8264, -2.0203, -2.4303 },   // 15
        { 5.4047, 3.3658, -5.8101, 18.4214, -3.1565, -1.7266 },   // 16
        { 4.3807, 2.2189, -4.4562, 16.5905, -4.6372, -0.8095 },   // 17
        { 3.4336, 1.1581, -3.2039, 14.897, -6.0067, 0.0386 },   // 18
        { 2.8671, 0.5235, -2.4549, 13.8841, -6.8259, 0.5459 },   // 19
        { 2.394, -0.0063, -1.8294, 13.0382, -7.51, 0.9696 },   // 20
        { 2.337, -0.0702, -1.754, 12.9363, -7.5924, 1.0207 },   // 21
        { 2.1305, -0.3015, -1.481, 12.567, -7.891, 1.2056 },   // 22
        { 1.497, -1.011, -0.6434, 11.4343, -8.8071, 1.7729 },   // 23
        { 1.2582, -1.2785, -0.3277, 11.0074, -9.1524, 1.9868 },   // 24
        { 1.0513, -1.5102, -0.0541, 10.6374, -9.4516, 2.1721 },   // 25
        { 0.6772, -1.9293, 0.4405, 9.9685, -9.9925, 2.5071 },   // 26
        { 0.5411, -2.0817, 0.6204, 9.7252, -10.1893, 2.629 },   // 27
        { 0.2687, -2.3868, 0.9806, 9.2381, -10.5832, 2.8729 },   // 28
        { 0.0608, -0.5401, 0.2219, 2.0903, -2.3947, 0.6501 },   // 29
        { 0.016, -0.1421, 0.0584, 0.5501, -0.6302, 0.1711 },   // 30
        { -0.0206, 0, 0, 0, 0, 0 },   // 31
        { -0.0144, 0, 0, 0, 0, 0 },   // 32
        { -0.0075, 0, 0, 0, 0, 0 },   // 33
        { -0.0059, 0, 0, 0, 0, 0 },   // 34
        { 0.0024, -0.0213, 0.0088, 0.0825, -0.0945, 0.0257 },   // 35
    }}, {{   // Deep
        { 107.2515, -61.1433, -16.1987, -111.4942, 441.04, 143.1762 },   // 0
        { 96.5117, -55.0206, -14.5766, -100.3296, 396.8757, 128.839 },   // 1
        { 94.7733, -54.0296, -14.3141, -98.5224, 389.7271, 126.5183 },   // 2
        { 85.0194, -48.4689, -12.8409, -88.3826, 349.6171, 113.4973 },   // 3
        { 80.1633, -45.7005, -12.1074, -83.3344, 329.6478, 107.0146 },   // 4
        { 77.2027, -44.0127, -11.6603, -80.2567, 317.4732, 103.0623 },   // 5
        { 69.124, -39.4071, -10.4401, -71.8584, 284.252, 92.2776 },   // 6
        { 34.2678, -19.5358, -5.1756, -35.6234, 140.9162, 45.7461 },   // 7
        { 21.0175, -11.9819, -3.1744, -21.8489, 86.4282, 28.0575 },   // 8
        { 20.6277, -11.7597, -3.1155, -21.4437, 84.8253, 27.5371 },   // 9
        { 13.8622, -7.9027, -2.0937, -14.4106, 57.0042, 18.5054 },   // 10
        { 10.3611, -5.9068, -1.5649, -10.771, 42.607, 13.8316 },   // 11
        { 10.1304, -5.7753, -1.53, -10.5311, 41.6583, 13.5237 },   // 12
        { 11.2121, -6.3919, -1.6934, -11.6556, 46.1064, 14.9677 },   // 13
        { 12.6885, -7.2336, -1.9164, -13.1904, 52.1777, 16.9386 },   // 14
        { 13.7708, -7.8506, -2.0799, -14.3156, 56.6283, 18.3834 },   // 15
        { 11.6602, -6.6474, -1.7611, -12.1215, 47.9491, 15.5659 },   // 16
        { 8.8849, -5.0652, -1.3419, -9.2364, 36.5365, 11.861 },   // 17
        { 7.6011, -4.3333, -1.148, -7.9018, 31.2573, 10.1471 },   // 18
        { 6.5277, -3.7214, -0.9859, -6.7859, 26.8432, 8.7142 },   // 19
        { 5.5827, -3.1827, -0.8432, -5.8035, 22.9572, 7.4527 },   // 20
        { 5.4073, -3.0827, -0.8167, -5.6212, 22.2359, 7.2185 },   // 21
        { 5.5447, -3.161, -0.8374, -5.764, 22.8009, 7.4019 },   // 22
        { 3.9138, -2.2312, -0.5911, -4.0686, 16.0943, 5.2248 },   // 23
        { 3.6933, -2.1055, -0.5578, -3.8394, 15.1876, 4.9304 },   // 24
        { 3.4724, -1.9796, -0.5245, -3.6098, 14.2792, 4.6355 },   // 25
        { 2.0757, -1.1833, -0.3135, -2.1578, 8.5357, 2.771 },   // 26
        { 1.8788, -1.0711, -0.2838, -1.9531, 7.726, 2.5081 },   // 27
        { 1.2648, -0.7211, -0.191, -1.3148, 5.2011, 1.6885 },   // 28
        { 0.9956, -0.5676, -0.1504, -1.035, 4.0941, 1.3291 },   // 29
        { 1.0447, -0.5956, -0.1578, -1.086, 4.296, 1.3946 },   // 30
        { 1.0214, -0.5823, -0.1543, -1.0618, 4.2002, 1.3635 },   // 31
        { 0.9295, -0.5299, -0.1404, -0.9663, 3.8223, 1.2408 },   // 32
        { 0.9398, -0.5358, -0.1419, -0.977, 3.8646, 1.2546 },   // 33
        { 0.8257, -0.4707, -0.1247, -0.8584, 3.3954, 1.1023 },   // 34
        { 0.0639, -0.0364, -0.0097, -0.0664, 0.2628, 0.0853 },   // 35
    }}, {{   // Foil
        { 79.702, -67.9433, -19.4118, 415.6711, 1349.5715, 17.2495 },   // 0
        { 76.4165, -65.1426, -18.6116, 398.5362, 1293.9391, 16.5385 },   // 1
        { 70.2038, -59.8464, -17.0985, 366.135, 1188.7412, 15.1939 },   // 2
        { 70.9917, -60.5181, -17.2903, 370.2441, 1202.0825, 15.3644 },   // 3
        { 65.9957, -56.2592, -16.0736, 344.1884, 1117.4866, 14.2831 },   // 4
        { 58.9117, -50.2203, -14.3482, 307.2431, 997.5352, 12.75 },   // 5
        { 49.8823, -42.523, -12.1491, 260.152, 844.643, 10.7958 },   // 6
        { 39.8755, -33.9926, -9.7119, 207.9633, 675.2006, 8.6301 },   // 7
        { 31.1048, -26.5158, -7.5757, 162.2214, 526.6888, 6.7319 },   // 8
        { 22.8991, -19.5207, -5.5772, 119.426, 387.744, 4.9559 },   // 9
        { 18.8861, -16.0998, -4.5998, 98.497, 319.793, 4.0874 },   // 10
        { 16.352, -13.9395, -3.9826, 85.2808, 276.8838, 3.539 },   // 11
        { 15.4805, -13.1966, -3.7703, 80.7357, 262.127, 3.3504 },   // 12
        { 14.2763, -12.1701, -3.4771, 74.4554, 241.7366, 3.0898 },   // 13
        { 13.6143, -11.6057, -3.3158, 71.0029, 230.5271, 2.9465 },   // 14
        { 11.5291, -9.8282, -2.808, 60.1279, 195.219, 2.4952 },   // 15
        { 10.7867, -9.1953, -2.6271, 56.256, 182.6482, 2.3345 },   // 16
        { 9.9308, -8.4657, -2.4187, 51.7923, 168.1554, 2.1493 },   // 17
        { 7.5413, -6.4287, -1.8367, 39.3303, 127.6947, 1.6321 },   // 18
        { 6.3899, -5.4472, -1.5563, 33.3253, 108.1984, 1.3829 },   // 19
        { 5.9058, -5.0345, -1.4384, 30.8006, 100.0013, 1.2782 },   // 20
        { 5.8252, -4.9658, -1.4188, 30.3803, 98.6365, 1.2607 },   // 21
        { 5.3017, -4.5195, -1.2913, 27.65, 89.7722, 1.1474 },   // 22
        { 3.7856, -3.2271, -0.922, 19.7431, 64.1005, 0.8193 },   // 23
        { 2.8358, -2.4174, -0.6907, 14.7896, 48.0178, 0.6137 },   // 24
        { 1.782, -1.5191, -0.434, 9.2937, 30.1741, 0.3857 },   // 25
        { 1.0733, -0.915, -0.2614, 5.5976, 18.1739, 0.2323 },   // 26
        { 0.9897, -0.8437, -0.241, 5.1616, 16.7583, 0.2142 },   // 27
        { 0.908, -0.774, -0.2211, 4.7355, 15.3749, 0.1965 },   // 28
        { 0.9215, -0.7855, -0.2244, 4.8059, 15.6035, 0.1994 },   // 29
        { 0.9184, -0.7829, -0.2237, 4.7897, 15.551, 0.1988 },   // 30
        { 0.8012, -0.683, -0.1951, 4.1785, 13.5665, 0.1734 },   // 31
        { 0.7992, -0.6813, -0.1946, 4.1681, 13.5326, 0.173 },   // 32
        { 0.7963, -0.6788, -0.1939, 4.153, 13.4835, 0.1723 },   // 33
        { 0.6435, -0.5486, -0.1567, 3.3561, 10.8962, 0.1393 },   // 34
        { 0.0471, -0.0402, -0.0115, 0.2456, 0.7975, 0.0102 },   // 35
    }}, {{   // Classic
        { 64.249, 54.5074, 15.3018, -42.8148, 104.1364, -14.5238 },   // 0
        { 48.9828, 36.4768, 13.3057, -33.2503, 101.9303, -11.4167 },   // 1
        { 44.7873, 31.5216, 12.7571, -30.6218, 101.324, -10.5628 },   // 2
        { 42.9069, 29.3007, 12.5113, -29.4437, 101.0522, -10.1801 },   // 3
        { 27.7151, 11.358, 10.5249, -19.9259, 98.8569, -7.0882 },   // 4
        { 13.0439, -5.9698, 8.6066, -10.7342, 96.7367, -4.1022 },   // 5
        { 17.6596, -0.5183, 9.2101, -13.626, 97.4037, -5.0417 },   // 6
        { 20.9668, 3.3877, 9.6425, -15.698, 97.8817, -5.7148 },   // 7
        { 24.6559, 7.7449, 10.1249, -18.0092, 98.4148, -6.4656 },   // 8
        { 18.8301, 0.8641, 9.3631, -14.3593, 97.5729, -5.2799 },   // 9
        { 20.6064, 2.9621, 9.5954, -15.4722, 97.8296, -5.6414 },   // 10
        { 18.0922, -0.0074, 9.2667, -13.897, 97.4663, -5.1297 },   // 11
        { 16.8769, -1.4428, 9.1078, -13.1356, 97.2906, -4.8824 },   // 12
        { 17.0943, -1.186, 9.1362, -13.2718, 97.322, -4.9266 },   // 13
        { 16.6588, -1.7003, 9.0792, -12.9989, 97.2591, -4.838 },   // 14
        { 16.6442, -1.7176, 9.0773, -12.9898, 97.257, -4.835 },   // 15
        { 14.0077, -4.8315, 8.7326, -11.338, 96.876, -4.2984 },   // 16
        { 10.4635, -3.6257, 6.4416, -7.7079, 72.2247, -3.2022 },   // 17
        { 7.6931, -2.6832, 4.6509, -4.8704, 52.9555, -2.3454 },   // 18
        { 7.4511, -2.6009, 4.4945, -4.6225, 51.2723, -2.2705 },   // 19
        { 6.3468, -2.2252, 3.7806, -3.4915, 43.5915, -1.929 },   // 20
        { 6.4909, -2.2742, 3.8738, -3.6391, 44.5938, -1.9736 },   // 21
        { 6.3665, -2.2319, 3.7934, -3.5117, 43.7285, -1.9351 },   // 22
        { 4.06, -1.4472, 2.3025, -1.1493, 27.6859, -1.2217 },   // 23
        { 3.9488, -1.4093, 2.2306, -1.0354, 26.9125, -1.1873 },   // 24
        { 4.6234, -1.6388, 2.6666, -1.7263, 31.6046, -1.396 },   // 25
        { 2.079, -0.7732, 1.022, 0.8797, 13.9073, -0.609 },   // 26
        { 1.8156, -0.6836, 0.8517, 1.1495, 12.0752, -0.5275 },   // 27
        { 1.7703, -0.6682, 0.8224, 1.1959, 11.7602, -0.5135 },   // 28
        { 2.6606, -0.9711, 1.3979, 0.284, 17.9525, -0.7889 },   // 29
        { 1.8277, -0.6877, 0.8595, 1.1371, 12.1594, -0.5313 },   // 30
        { 1.7894, -0.6747, 0.8348, 1.1763, 11.893, -0.5194 },   // 31
        { 1.6725, -0.6349, 0.7592, 1.2961, 11.0799, -0.4833 },   // 32
        { 1.5736, -0.6013, 0.6953, 1.3974, 10.392, -0.4527 },   // 33
        { 1.4289, -0.552, 0.6017, 1.5456, 9.3856, -0.4079 },   // 34
        { 0.0905, -0.0967, -0.2634, 2.9164, 0.0765, 0.006 },   // 35
    }},
}};

// Level compensation in dB; from breakpoint 19 on every plate keeps its breakpoint-19 value.
constexpr float plateLevelCompensation[numPlates][20] = {
    { -14.06f, -13.96f, -13.91f, -13.71f, -13.52f, -13.27f, -13.41f, -13.69f, -13.92f, -14.2f,
      -14.46f, -14.71f, -14.81f, -14.83f, -14.91f, -14.99f, -15.34f, -15.99f, -16.67f, -17.25f },
    { -10.08f, -10.14f, -10.22f, -10.39f, -10.64f, -10.86f, -11.42f, -11.74f, -12.21f, -12.5f,
      -12.96f, -13.38f, -13.61f, -13.78f, -13.89f, -14.05f, -14.32f, -14.76f, -15.25f, -15.56f },
    { -5.82f, -5.99f, -6.19f, -6.5f, -6.72f, -6.95f, -7.41f, -8.23f, -8.82f, -9.59f,
      -10.12f, -10.77f, -10.68f, -10.43f, -9.97f, -9.57f, -9.97f, -10.58f, -11.13f, -11.65f },
    { -6.12f, -6.13f, -6.15f, -6.22f, -6.25f, -6.31f, -6.41f, -6.58f, -6.66f, -6.81f,
      -6.87f, -6.91f, -6.94f, -6.98f, -7.02f, -7.17f, -7.14f, -7.22f, -7.34f, -7.32f },
    { -0.74f, -1.47f, -2.18f, -3.23f, -4.48f, -5.61f, -6.82f, -7.29f, -7.89f, -8.15f,
      -8.11f, -8.09f, -8.01f, -7.97f, -7.94f, -7.89f, -8.03f, -8.5f, -8.94f, -9.3f },
};
// Added in dB to each plate's level compensation in decayVoicing, so it shifts all plates alike.
// At zero it leaves the table values as they are.
constexpr float plateGainOffsetDb = 0.0f;

// Colour EQ, in processing order: type (0 peaking, 1 low shelf, 2 high shelf), Hz, dB, Q.
struct ColourBand { int type; float hz, db, q; };
// colourSection() passes these to eqSection(), which limits the frequency to 0.45 of the sample
// rate. At 32 kHz, for instance, Classic's 16000 Hz band would be placed at 14400 Hz.
constexpr ColourBand plateColour[numPlates][8] = {
    { { 1, 110.8f, -20.81f, 0.7f }, { 2, 10994.9f, -23.92f, 0.7f }, { 0, 58.4f, -15.58f, 5.089f }, { 0, 536.7f, 6.36f, 4.595f },
      { 0, 1185.3f, 3.68f, 5.732f }, { 0, 156.5f, 6.46f, 6.0f }, { 0, 12845.2f, -17.56f, 2.986f }, { 0, 8172.2f, 14.18f, 1.835f } },
    { { 1, 101.6f, -14.38f, 0.7f }, { 2, 3823.0f, 1.84f, 0.7f }, { 0, 84.8f, 10.24f, 6.0f }, { 0, 251.3f, 2.91f, 6.0f },
      { 0, 287.1f, 5.97f, 0.33f }, { 0, 1309.9f, 0.83f, 5.673f }, { 0, 4934.3f, -0.62f, 3.181f }, { 0, 9704.3f, -6.84f, 0.522f } },
    { { 1, 33.0f, -23.68f, 0.7f }, { 2, 8176.7f, -9.56f, 0.7f }, { 0, 43.7f, -18.0f, 0.843f }, { 0, 306.7f, 5.48f, 1.155f },
      { 0, 565.6f, 4.25f, 1.203f }, { 0, 1261.8f, 2.35f, 2.551f }, { 0, 2306.2f, 1.83f, 5.071f }, { 0, 13696.8f, -5.82f, 2.763f } },
    { { 1, 156.4f, -15.61f, 0.7f }, { 2, 9862.1f, -23.87f, 0.7f }, { 0, 55.3f, -17.18f, 0.625f }, { 0, 2310.2f, 4.24f, 6.0f },
      { 0, 125.0f, 18.0f, 0.765f }, { 0, 912.4f, 2.15f, 3.315f }, { 0, 7259.2f, -2.15f, 2.083f }, { 0, 15057.7f, -14.22f, 1.129f } },
    { { 1, 255.2f, -12.64f, 0.7f }, { 2, 5327.0f, -10.41f, 0.7f }, { 0, 89.2f, 18.0f, 0.819f }, { 0, 244.2f, 9.66f, 1.462f },
      { 0, 877.3f, 7.6f, 5.061f }, { 0, 808.1f, -2.16f, 1.512f }, { 0, 2842.4f, -5.36f, 5.997f }, { 0, 16000.0f, -7.75f, 1.106f } },
};

// The published plate topology, in samples at 29,761 Hz.
constexpr double topologyRate = 29761.0;
// Lengths here are scaled by fs / 29761, and by the plate's own factor in tankGeometry. At 48 kHz
// the ratio is about 1.613, so 142 becomes roughly 229 samples before the diffuser scale is
// applied.
constexpr int diffuserSizes[4] = { 142, 107, 379, 277 };
constexpr int a1Sizes[2] = { 672, 908 };
constexpr int d1Sizes[2] = { 4453, 4217 };
constexpr int a2Sizes[2] = { 1800, 2656 };
constexpr int d2Sizes[2] = { 3720, 3163 };
// Given in seconds rather than topology samples, so no plate scale or channel stretch applies to
// them. At 48 kHz the first is 225.6 samples, rounded to 226.
constexpr double echoAllpassSeconds[4] = { 0.0047, 0.0073, 0.0111, 0.0173 };

constexpr int lineD1 = PlateModel::lineD1, lineA2 = PlateModel::lineA2, lineD2 = PlateModel::lineD2;
struct TapRow { int half, line, position; float sign; };
// The first index is the output channel, and each channel mixes taps from both halves of its tank.
// Row order matters beyond the signs, because tankGeometry chooses a tap's weight from its row
// number. Positions are at the topology rate, before scaling, and lie within the unscaled line
// they name.
constexpr TapRow plateTapTable[2][7] = {
    { { 1, lineD1, 266, 1 }, { 1, lineD1, 2974, 1 }, { 1, lineA2, 1913, -1 }, { 1, lineD2, 1996, 1 },
      { 0, lineD1, 1990, -1 }, { 0, lineA2, 187, -1 }, { 0, lineD2, 1066, -1 } },
    { { 0, lineD1, 353, 1 }, { 0, lineD1, 3627, 1 }, { 0, lineA2, 1228, -1 }, { 0, lineD2, 2673, 1 },
      { 1, lineD1, 2111, -1 }, { 1, lineA2, 335, -1 }, { 1, lineD2, 121, -1 } },
};
// Counted in samples at 48 kHz, unlike the table above, and scaled by the sample rate alone. The
// extra tap therefore stays at the same early moment for each plate.
constexpr int plateExtraTapPosition[2] = { 1, 41 };

/*  The electronics' transfer curves through their characteristic points, input -> output. Both curves are
    built from these knots as cubic Hermite segments with shape-preserving slopes (Fritsch-Butland:
    zero at every local extremum and at the flat ends, a weighted harmonic mean of the neighbouring secants
    elsewhere) and slope 1 forced at the origin, so Tube folds back past its two peaks and turns again near
    -5 and 3, while Solid saturates monotonically. The knots with slope 0 are the extrema the curves must hit. */
struct Knot { float x, y; };
// x must rise strictly and run from -8 to 8, the span the table covers. The knot at exactly zero
// is needed as well: buildShaper recognises it by comparing x with 0 and gives it slope 1.
constexpr Knot tubeKnots[] = {
    { -8.0f, -0.2807f }, { -6.0f, -0.2129f }, { -5.0f, -0.21f }, { -4.0f, -0.2147f }, { -3.0f, -0.2354f },
    { -2.0f, -0.2968f }, { -1.0f, -0.4231f }, { -0.84f, -0.4305f }, { -0.5f, -0.3727f }, { -0.25f, -0.2281f },
    { 0.0f, 0.0f }, { 0.25f, 0.2379f }, { 0.5f, 0.3915f }, { 0.72f, 0.4305f }, { 1.0f, 0.3929f },
    { 2.0f, 0.2165f }, { 3.0f, 0.18f }, { 8.0f, 0.1835f },
};
constexpr Knot solidKnots[] = {
    { -8.0f, -0.3353f }, { -1.5f, -0.3353f }, { -1.0f, -0.3342f }, { -0.5f, -0.3078f }, { -0.25f, -0.218f },
    { 0.0f, 0.0f }, { 0.25f, 0.197f }, { 0.5f, 0.2676f }, { 1.0f, 0.2873f }, { 2.0f, 0.28818f },
    { 2.36f, 0.2882f }, { 8.0f, 0.2882f },
};

// An odd count over -8 to 8 makes the step exactly 1/128 and puts an entry, number 1024, right at
// x = 0. Both curves have a knot of 0 there, so zero input maps to zero.
constexpr int shaperSize = 2049;
using ShaperTable = PlateModel::ShaperTable;

template <size_t n>
ShaperTable buildShaper (const Knot (&k)[n])
{
    // Starts at zero, and the loop below skips the first and last knot, so both ends of the curve
    // are flat.
    std::array<double, n> slope {};
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const double hl = k[i].x - k[i - 1].x, hr = k[i + 1].x - k[i].x;
        const double dl = (k[i].y - k[i - 1].y) / hl, dr = (k[i + 1].y - k[i].y) / hr;
        // When the secants change sign, or one is flat, the slope is zero, which keeps the cubic
        // from overshooting a peak. Otherwise the smaller secant dominates. At the tube's 0.25
        // knot the secants are 0.9516 and 0.6144 with equal widths, giving a slope of about 0.747.
        slope[i] = k[i].x == 0.0f ? 1.0
                 : dl * dr <= 0.0 ? 0.0
                                  : 3.0 * (hl + hr) / ((2.0 * hr + hl) / dl + (hr + 2.0 * hl) / dr);
    }
    ShaperTable t {};
    size_t seg = 0;
    for (int i = 0; i < shaperSize; ++i)
    {
        const double x = -8.0 + 16.0 * i / (shaperSize - 1);
        // x grows with i, so the segment index just moves forward and needs no search. The seg + 2
        // < n test stops at the last segment, keeping k[seg + 1] within the array when x reaches
        // 8.
        while (seg + 2 < n && x > k[seg + 1].x)
            ++seg;
        const double h = k[seg + 1].x - k[seg].x, u = (x - k[seg].x) / h;
        const double u2 = u * u, u3 = u2 * u;
        // Slopes are per unit of x while u runs from 0 to 1 across the segment, hence the factor
        // h. At u = 0 the sum reduces to the left knot's y and at u = 1 to the right knot's, so
        // neighbouring segments join.
        t[(size_t) i] = (float) ((2 * u3 - 3 * u2 + 1) * k[seg].y + (u3 - 2 * u2 + u) * h * slope[seg]
                                 + (-2 * u3 + 3 * u2) * k[seg + 1].y + (u3 - u2) * h * slope[seg + 1]);
    }
    return t;
}

/** Index and fraction of a decay among the breakpoints. */
struct Lookup { int i; float f; };
// Finds the breakpoint at or below d and how far d lies towards the next. A decay of 0.32 gives
// index 6 and fraction 0.4, since it lies between 0.3 and 0.35. Input outside 0 to 1 is clamped.
Lookup lookupDecay (float d) noexcept
{
    // Index 34 with fraction 1 picks row 35 outright and keeps i + 1 valid for callers. Just below
    // the threshold the fraction is near 0.6, so the switch to the near-lossless row is a step and
    // not a glide.
    if (d >= 0.995f)
        return { 34, 1.0f };
    d = juce::jlimit (0.0f, 1.0f, d);
    int i = 0;
    while (i < 34 && plateDecayBreakpoints[i + 1] <= d)
        ++i;
    const float span = plateDecayBreakpoints[i + 1] - plateDecayBreakpoints[i];
    return { i, juce::jlimit (0.0f, 1.0f, (d - plateDecayBreakpoints[i]) / span) };
}

// Callers pass up to breakpoint 35, while the table ends at 19, which is decay 0.65. The clamp
// keeps the read inside the table and holds the last value for longer decays.
float levelCompensationAt (int plate, int bp) { return plateLevelCompensation[plate][std::min (bp, 19)]; }

// Delay buffers need a power of two because PlateLine wraps positions with a bit mask. A length of
// 1000 becomes 1024, and an exact power is left as it is; zero or less becomes 1.
int pow2AtLeast (int n) { return (int) juce::nextPowerOfTwo (std::max (n, 1)); }
int roundHalfAway (double x) { return (int) std::lround (x); }

// Net loss the loop keeps at every frequency, in dB per second: "Infinite" holds for an hour, never grows.
constexpr float lossFloor = 0.02f;
} // namespace

void PlateModel::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Plate", rows);
}

// The span points at the static table, so it stays valid for the life of the program and needs no
// copy. addParameters() registers the same rows.
std::span<const params::Row> PlateModel::parameterRows() { return rows; }

// Must keep the same names in the same order as the Plate choice in rows. The list is made once,
// on the first call, and the returned reference stays valid afterwards.
const juce::StringArray& PlateModel::plateNames()
{
    static const juce::StringArray names { "Tin", "Steel", "Deep", "Foil", "Classic" };
    return names;
}

//==============================================================================
void PlateLine::size (int n)
{
    // n has to be a power of two, as pow2AtLeast delivers; otherwise n - 1 would not be a run of
    // one bits and masked positions would skip parts of the buffer. Assigning may allocate memory,
    // so this belongs in preparation rather than in audio processing.
    buffer.assign ((size_t) n, 0.0f);
    mask = n - 1;
    w = 0;
}



// Silences the line and returns the write position to the start, but keeps its length and mask. No
// memory is allocated, unlike in size().
void PlateLine::clear()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    w = 0;
}

//==============================================================================
std::array<float, 3> PlateModel::shelfSection (double frequency, double gainDb, bool lowShelf, double fs) noexcept
{
    // Both kinds start as a high shelf, which has unity gain at 0 Hz. For a low shelf the gain is
    // inverted here and the whole section is raised by gainDb below, so the lows end at gainDb and
    // the top returns to 0 dB.
    const double g = lowShelf ? -gainDb : gainDb;
    const double a = std::pow (10.0, g / 40.0);
    // Limiting the corner to 0.45 fs keeps the tangent away from its pole at half the sample rate.
    // k and a are then both positive, which keeps a1 between -1 and 1 and the section stable.
    const double k = std::tan (pi * std::min (frequency, 0.45 * fs) / fs);
    const double d = k * a + 1.0;
    double b0 = (k + a) * a / d;
    double b1 = (k - a) * a / d;
    const double a1 = (k * a - 1.0) / d;
    if (lowShelf)
    {
        const double lift = std::pow (10.0, gainDb / 20.0);
        b0 *= lift;
        b1 *= lift;
    }
    return { (float) b0, (float) b1, (float) a1 };
}

double PlateModel::shelfResponseDb (double corner, double gainDb, bool lowShelf, double frequency, double fs) noexcept
{
    const auto c = shelfSection (corner, gainDb, lowShelf, fs);
    // This is z^-1 on the unit circle, hence the negative angle. Evaluating the rounded float
    // coefficients gives the response of the section as it would run.
    const auto z = std::polar (1.0, -2.0 * pi * frequency / fs);
    return 20.0 * std::log10 (std::abs (((double) c[0] + (double) c[1] * z) / (1.0 + (double) c[2] * z)));
}

// Builds peaking, low shelf and high shelf sections with the common audio EQ formulas and returns
// b0, b1, b2, a1, a2 divided by a0. Frequency and Q are limited first, so a zero Q cannot cause a
// division by zero. A gain of 0 dB yields a section that passes its input unchanged.
std::array<double, 5> PlateModel::eqSection (int type, double frequency, double gainDb, double q, double fs) noexcept
{
    const double f = juce::jlimit (10.0, 0.45 * fs, frequency);
    const double w = 2.0 * pi * f / fs;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * std::max (q, 0.05));
    const double a = std::pow (10.0, gainDb / 40.0);
    double b0, b1, b2, a0, a1, a2;
    if (type == 0)
    {
        b0 = 1.0 + alpha * a;
        b1 = -2.0 * cw;
        b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha / a;
    }
    else
    {
        const double t = 2.0 * std::sqrt (a) * alpha;
        // The two shelves mirror each other in frequency, which changes the sign of each cosine
        // term and of the odd coefficients. One sign variable therefore covers both cases; any
        // type other than 0 or 1 becomes a high shelf.
        const double sign = type == 1 ? 1.0 : -1.0;   // low shelf : high shelf
        b0 = a * ((a + 1.0) - sign * (a - 1.0) * cw + t);
        b1 = sign * 2.0 * a * ((a - 1.0) - sign * (a + 1.0) * cw);
        b2 = a * ((a + 1.0) - sign * (a - 1.0) * cw - t);
        a0 = (a + 1.0) + sign * (a - 1.0) * cw + t;
        a1 = -sign * 2.0 * ((a - 1.0) + sign * (a + 1.0) * cw);
        a2 = (a + 1.0) + sign * (a - 1.0) * cw - t;
    }
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// Second-order high-pass or low-pass, returned like eqSection's result. b2 equals b0, so the third
// value repeats the first. q is not limited here and must be above zero; filters() passes 0.7071,
// which puts the corner 3 dB down.
std::array<double, 5> PlateModel::cutSection (bool highPass, double frequency, double q, double fs) noexcept
{
    const double w = 2.0 * pi * std::min (frequency, 0.45 * fs) / fs;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double n = 1.0 + alpha;
    const double b0 = (highPass ? 1.0 + cw : 1.0 - cw) / 2.0 / n;
    const double b1 = (highPass ? -(1.0 + cw) : 1.0 - cw) / n;
    return { b0, b1, b0, -2.0 * cw / n, (1.0 - alpha) / n };
}

std::array<float, 2> PlateModel::driveGains (int electronics, float driveDb) noexcept
{
    // Clean gets no gain before its stage, and its drive works as a gentle level control instead:
    // 10 dB on the knob changes the output by 2 dB.
    if (electronics == 2)
        return { 1.0f, dbToGainOrSilence (0.2f * driveDb) };
    const float k = electronics == 0 ? 0.8417f : 0.7832f;
    const float c = electronics == 0 ? 0.831f : 3.57f;
    // The second gain takes back part of the first, so together they rise 0.6 dB for each dB of
    // drive, plus the fixed c. Tube at 10 dB gets 8.417 dB before and about -1.586 dB after, a net
    // 6.831 dB.
    return { dbToGainOrSilence (k * driveDb), dbToGainOrSilence ((0.6f - k) * driveDb + c) };
}

const PlateModel::ShaperTable& PlateModel::shaperTable (bool tube)
{
    // Each table is built on the first call and then kept, so references and pointers to it stay
    // valid. electronics() asks for both, which gets the building done there.
    static const ShaperTable tubeTable = buildShaper (tubeKnots);
    static const ShaperTable solidTable = buildShaper (solidKnots);
    return tube ? tubeTable : solidTable;
}

// Interpolates the six rates linearly between two breakpoint rows. These are the table's raw
// figures, and some rows add up to a net gain in part of the spectrum; use loopRates() for
// anything that feeds a recirculating loop.
std::array<float, 6> PlateModel::decayRates (int plate, float decay) noexcept
{
    const auto& table = plateDecayRates[(size_t) juce::jlimit (0, numPlates - 1, plate)];
    const auto [i, f] = lookupDecay (decay);
    std::array<float, 6> r {};
    for (size_t k = 0; k < 6; ++k)
        r[k] = table[(size_t) i][k] + (table[(size_t) i + 1][k] - table[(size_t) i][k]) * f;
    return r;
}

std::array<float, 6> PlateModel::loopRates (int plate, float decay) noexcept
{
    // Some table rows leave a region with a net gain, which would grow without bound; each region's net
    // rate is raised to the floor by the shelf that opens it, keeping every other region as the table has it.
    plate = juce::jlimit (0, numPlates - 1, plate);
    auto r = decayRates (plate, decay);
    const auto& c = plateCorners[plate];
    // All other regions build on the broadband rate, so it is floored first. A loss of 0.02 dB per
    // second adds up to 72 dB over an hour.
    r[0] = std::max (r[0], lossFloor);

    // Going down from the mid band: the higher low-shelf corner opens first.
    const size_t first = c[0] >= c[4] ? 1 : 5, second = first == 1 ? 5 : 1;
    r[first] = std::max (r[first], lossFloor - r[0]);
    r[second] = std::max (r[second], lossFloor - r[0] - r[first]);

    // Going up: the high shelves at c1 <= c2 <= c3 open in turn.
    float net = r[0];
    // net is the loss between the previous corner and the next. For Steel at decay 0.5, r0 is
    // 5.4047 and r2 is -5.8101; r2 is raised to -5.3847 so that net becomes 0.02. The next shelf,
    // 18.4214, is kept and net grows to 18.4414.
    for (size_t k = 2; k <= 4; ++k)
    {
        r[k] = std::max (r[k], lossFloor - net);
        net += r[k];
    }
    return r;
}

// Gives the loss in dB per second at one frequency by adding the broadband rate and the five shelf
// responses. It describes the model at a fixed 48 kHz, so the answer does not depend on the
// running sample rate, and it leaves out the extra correction made in loopLoss().
float PlateModel::decayRateAt (int plate, float decay, float frequency) noexcept
{
    plate = juce::jlimit (0, numPlates - 1, plate);
    const auto r = loopRates (plate, decay);
    const auto& c = plateCorners[plate];
    // Shelves are designed from dB, not dB per second, so the rates are applied over a reference
    // time t and divided by it again at the end. Far below the low-shelf corners the result
    // approaches r0 + r1 + r5.
    constexpr double rate = 48000.0, t = 0.2;
    const double f = frequency;
    const double loss = shelfResponseDb (c[0], -t * r[1], true, f, rate) - t * r[0]
                      + shelfResponseDb (c[1], -t * r[2], false, f, rate)
                      + shelfResponseDb (c[2], -t * r[3], false, f, rate)
                      + shelfResponseDb (c[3], -t * r[4], false, f, rate)
                      + shelfResponseDb (c[4], -t * r[5], true, f, rate);
    return (float) (loss / -t);
}

PlateModel::DecayVoicing PlateModel::decayVoicing (int p, float decay) noexcept
{
    p = juce::jlimit (0, numPlates - 1, p);
    const float d = juce::jlimit (0.0f, 1.0f, decay);
    DecayVoicing voicing;
    const auto [i, f] = lookupDecay (decay);
    // Interpolated in dB and converted to a gain afterwards, so the level moves evenly to the ear
    // between breakpoints.
    const float compDb = levelCompensationAt (p, i) + (levelCompensationAt (p, i + 1) - levelCompensationAt (p, i)) * f;
    voicing.levelCompensation = dbToGainOrSilence (compDb + plateGainOffsetDb);

    const auto& shortRow = plateShortTable[p];
    const float a = 10.0f * d;
    if (a < 5.0f)
    {
        // The table gives early gain at decays 0 to 0.4, and the last stretch runs from its fifth
        // value to 1 at 0.5. Classic at 0.45 has k = 4 and lands halfway between 1.29 and 1, at
        // 1.145.
        const int k = std::min ((int) a, 4);
        const float next = k < 4 ? shortRow.early[k + 1] : 1.0f;
        voicing.earlyGain = shortRow.early[k] + (next - shortRow.early[k]) * (a - (float) k);
    }
    else
    {
        voicing.earlyGain = 1.0f;
    }

    const float h = 10.0f * d;
    const int k = juce::jlimit (0, 3, (int) h);
    const float t = juce::jlimit (0.0f, 1.0f, h - (float) k);
    // The echo fades out between decay 0.3 and 0.4 and is absent above that. Classic falls from
    // 0.438 at 0.3 to 0.219 at 0.35. The k == 3 case is handled separately because echo has no
    // fifth entry to interpolate towards.
    if (h >= 4.0f)
        voicing.echoAmount = 0.0f;
    else if (k == 3)
        voicing.echoAmount = (1.0f - t) * shortRow.echo[3];
    else
        voicing.echoAmount = shortRow.echo[k] + (shortRow.echo[k + 1] - shortRow.echo[k]) * t;
    return voicing;
}

std::array<double, 5> PlateModel::colourSection (int plate, int k, double sampleRate) noexcept
{
    const auto& band = plateColour[juce::jlimit (0, numPlates - 1, plate)][juce::jlimit (0, colourCount - 1, k)];
    // Both indices are clamped, so an out-of-range plate or band picks the nearest valid one
    // instead of reading beyond the table.
    return eqSection (band.type, band.hz, band.db, band.q, sampleRate);
}

std::array<float, 5> PlateModel::shelfCorners (int plate) noexcept
{
    return plateCorners[juce::jlimit (0, numPlates - 1, plate)];
}

std::array<double, 2> PlateModel::shortDelays (int plate, double sampleRate) noexcept
{
    const auto& shortRow = plateShortTable[juce::jlimit (0, numPlates - 1, plate)];
    // Mind the units: the first value is already in samples at sampleRate, the second is in
    // seconds. Tin at 96 kHz gives 96 samples and 0.04 s.
    return { sampleRate / 48000.0 * shortRow.extraDelay, shortRow.echoMs * 0.001 };
}

//==============================================================================
PlateModel::TankGeometry PlateModel::tankGeometry (int channel, double fs, int plate) noexcept
{
    plate = juce::jlimit (0, numPlates - 1, plate);
    const auto& model = plateModelTable[plate];
    // The second channel's lines are 7 % longer, so the two channels' echoes do not coincide.
    // Tin's first D1 line at 48 kHz, for example, is 1436 samples in channel 0 and 1537 in channel
    // 1.
    const double s = fs / topologyRate * (channel == 1 ? 1.07 : 1.0);
    const double m = model.tankScale;
    TankGeometry g;
    for (int k = 0; k < 4; ++k)
        g.diffuserLength[k] = std::max (1, roundHalfAway (diffuserSizes[k] * s * model.diffuserScale));
    for (int h = 0; h < 2; ++h)
    {
        // Left fractional while the other lengths are rounded: this is the base of a moving read
        // position, not a fixed whole-sample delay.
        g.a1Base[h] = (float) (a1Sizes[h] * s * m);
        g.d1Length[h] = std::max (2, roundHalfAway (d1Sizes[h] * s * m));
        g.a2Length[h] = std::max (2, roundHalfAway (a2Sizes[h] * s * m));
        g.d2Length[h] = std::max (2, roundHalfAway (d2Sizes[h] * s * m));
        // Time through one half's four lines, computed from the rounded lengths, so those must be
        // set first. loopLoss() needs it to turn dB per second into dB per pass. Classic's half 0
        // in channel 0 takes about 0.132 s.
        g.loopTime[h] = (float) ((g.d2Length[h] + g.a2Length[h] + g.d1Length[h] + (double) g.a1Base[h]) / fs);
    }
    for (int r = 0; r < 7; ++r)
    {
        const auto& row = plateTapTable[channel][r];
        auto& tap = g.taps[r];
        tap.half = row.half;
        tap.line = row.line;
        const int length = row.line == lineD1 ? g.d1Length[row.half] : row.line == lineA2 ? g.a2Length[row.half] : g.d2Length[row.half];
        // Scaled like the lines themselves, so a tap keeps its relative place on each plate. The
        // clamp guards against rounding a tap to zero delay or past the end of its line.
        tap.position = juce::jlimit (1, length, roundHalfAway (row.position * s * m));
        // Row 0 is the reference at full weight, rows 1 and 4 take tapB and the rest tapC. Classic
        // has tapB = 0, so those two taps contribute nothing there.
        const float weight = r == 0 ? 1.0f : (r == 1 || r == 4) ? model.tapB : model.tapC;
        tap.weight = row.sign * tapScale * weight;
    }
    // Reads the same half's D1 line as the channel's first tap, but at its own position and
    // weight. Neither the plate's scale nor the 7 % stretch enters the position: at 48 kHz it is 1
    // sample for channel 0 and 41 for channel 1.
    g.extra.half = plateTapTable[channel][0].half;
    g.extra.line = lineD1;
    g.extra.position = juce::jlimit (1, g.d1Length[g.extra.half], roundHalfAway (plateExtraTapPosition[channel] * fs / 48000.0));
    g.extra.weight = tapScale * model.extraTap;
    for (int k = 0; k < 4; ++k)
        g.diffuserWeight[k] = tapScale * plateShortTable[plate].diffuserTaps[k];
    return g;
}

// Gives buffer sizes large enough for whichever plate is chosen, which is why there is no plate
// argument: the geometry can change without new memory. room adds space to each line except a1.
// Channel 0's first D1 line at 48 kHz needs about 7187 samples plus room, so 8192 when room is 0.
PlateModel::TankSizes PlateModel::tankSizes (int channel, double fs, int room) noexcept
{
    const double s = fs / topologyRate * (channel == 1 ? 1.07 : 1.0);
    TankSizes t;
    for (int k = 0; k < 4; ++k)
        t.diffusers[k] = pow2AtLeast ((int) std::ceil (diffuserSizes[k] * s * 1.5) + 4 + room);
    for (int h = 0; h < 2; ++h)
    {
        // This line is read at a moving position, so it gets a margin of 90 samples at 48 kHz,
        // scaled with the rate, in place of room.
        t.a1[h] = pow2AtLeast ((int) std::ceil (a1Sizes[h] * s + 90.0 * fs / 48000.0 + 4.0) + 4);
        t.d1[h] = pow2AtLeast ((int) std::ceil (d1Sizes[h] * s) + 4 + room);
        t.a2[h] = pow2AtLeast ((int) std::ceil (a2Sizes[h] * s) + 4 + room);
        t.d2[h] = pow2AtLeast ((int) std::ceil (d2Sizes[h] * s) + 4 + room);
    }
    return t;
}

PlateModel::EchoSizes PlateModel::echoSizes (double fs, int room) noexcept
{
    EchoSizes e;
    // The knob reaches 0.25 s, and Tin's extra pre-delay, the longest in the table, adds 1 ms. At
    // 48 kHz 0.26 s plus the margin is about 12488 samples, so the buffer becomes 16384.
    e.preDelay = pow2AtLeast ((int) std::ceil (0.26 * fs) + 8);
    e.echo = pow2AtLeast ((int) std::ceil (0.2 * fs) + 8);
    for (int k = 0; k < 4; ++k)
    {
        e.allpass[k] = pow2AtLeast ((int) std::ceil (echoAllpassSeconds[k] * fs) + 8 + room);
        // The delay actually wanted, as opposed to the larger buffer size on the line above; the
        // two should not be confused.
        e.allpassLength[k] = std::max (1, roundHalfAway (fs * echoAllpassSeconds[k]));
    }
    return e;
}

// Turns rates in dB per second into the gain and shelves for one trip round a loop lasting
// loopTime. Expects rates from loopRates(); raw ones from decayRates() may contain regions of net
// gain. Each half of a tank has its own loop time and so needs its own result.
PlateModel::LoopLoss PlateModel::loopLoss (const std::array<float, 6>& r, const std::array<float, 5>& c, float loopTime,
                                           double fs) noexcept
{
    constexpr int gridSize = 48;
    const double t = loopTime;
    LoopLoss loss;
    // Classic at decay 0.5 loses 14.0077 dB per second; over 0.132 s that is about 1.85 dB, a gain
    // near 0.81. Losses of 400 dB or more per pass are taken as complete silence.
    loss.gain = -r[0] * t <= -400.0 ? 0.0f : (float) std::pow (10.0, -r[0] * t / 20.0);
    const bool low[5] = { true, false, false, false, true };
    // Order follows the corners c0 to c4, where the first and last are low shelves. The rates are
    // shifted by one because r[0] is the broadband loss, so shelf k uses r[k + 1], negated since
    // positive rates attenuate.
    for (int k = 0; k < 5; ++k)
        loss.shelves[k] = shelfSection (c[(size_t) k], -r[(size_t) k + 1] * t, low[k], fs);

    // Where shelf transitions overlap the response can dip below every plateau; hold the worst point of the
    // coefficients actually run to the floor.
    double worstDb = -1.0e9;
    for (int i = 0; i < gridSize; ++i)
    {
        // Spaces the test points logarithmically from 10 Hz up to half the sample rate. The last
        // point is set directly so that rounding in the power cannot move it away from exactly 0.5
        // fs.
        const double f = i == gridSize - 1 ? 0.5 * fs : 10.0 * std::pow (0.5 * fs / 10.0, i / (double) (gridSize - 1));
        const auto z = std::polar (1.0, -2.0 * pi * f / fs);
        // The lower bound keeps the logarithm finite when the gain was set to zero above.
        double db = 20.0 * std::log10 (std::max ((double) loss.gain, 1.0e-30));
        for (const auto& shelf : loss.shelves)
        {
            const double n0 = shelf[0], n1 = shelf[1], p1 = shelf[2];
            db += 20.0 * std::log10 (std::abs ((n0 + n1 * z) / (1.0 + p1 * z)));
        }
        worstDb = std::max (worstDb, db);
    }
    // Each pass must lose at least lossFloor x t dB at the loudest test point. With t = 0.132 s
    // and a worst point of +0.1 dB the excess is about 0.1026 dB, and the gain is multiplied by
    // about 0.988. All frequencies drop equally, so the shape of the decay is kept.
    const double excess = worstDb + lossFloor * t;
    if (excess > 0.0)
        loss.gain *= (float) std::pow (10.0, -excess / 20.0);
    return loss;
}

PlateModel::Electronics PlateModel::electronics (double fs) noexcept
{
    Electronics e;
    e.tubePre = shelfSection (700.0, 8.0, false, fs);
    // Same corner and opposite gain as tubePre, which makes the two sections inverses of each
    // other. With nothing nonlinear between them they would cancel to a flat response, so the
    // corner and gain must be changed as a pair.
    e.tubeDe = shelfSection (700.0, -8.0, false, fs);
    e.solidDetector = shelfSection (400.0, 14.0, false, fs);
    // One-pole smoothing steps: the follower covers about 63 % of a change in 0.5 ms when rising
    // and in 80 ms when falling. The attack step is about 0.041 at 48 kHz.
    e.solidAttack = (float) (1.0 - std::exp (-1.0 / (0.0005 * fs)));
    e.solidRelease = (float) (1.0 - std::exp (-1.0 / (0.08 * fs)));
    // Moves closer to 1 as the sample rate rises, so the blocker's corner stays at about the same
    // frequency in Hz. At 48 kHz it is about 0.99935.
    e.dcPole = (float) (1.0 - 31.415928 / fs);
    e.tube = &shaperTable (true);
    e.solid = &shaperTable (false);
    return e;
}

// Expects ten values in this order: low cut, high cut, low slope, high slope, then gain, frequency
// and Q for each of two bands. First-order and second-order cuts are both worked out whatever the
// slope; lowOrder and highOrder tell the caller which to run.
PlateModel::Filters PlateModel::filters (const std::array<float, 10>& v, double fs) noexcept
{
    Filters d;
    d.lowOrder = 1 << juce::jlimit (0, 2, (int) v[2]);
    // The slope index arrives as a float and becomes order 1, 2 or 4. No separate fourth-order
    // coefficients are returned.
    d.highOrder = 1 << juce::jlimit (0, 2, (int) v[3]);
    const double fl = 20.0 * std::pow (50.0, juce::jlimit (0.0f, 1.0f, v[0]));
    const double fh = 1000.0 * std::pow (20.0, juce::jlimit (0.0f, 1.0f, v[1]));

    const double kl = std::tan (pi * fl / fs);
    // The top of the knob is 20 kHz, which exceeds 0.45 fs at 44.1 kHz (19845 Hz), so it is
    // limited there. The low cut ends at 1 kHz and has no such limit.
    const double kh = std::tan (pi * std::min (0.45 * fs, fh) / fs);
    const auto b0 = (float) (1.0 / (kl + 1.0));
    d.lowFirst = { b0, -b0, (float) ((kl - 1.0) / (kl + 1.0)) };
    const auto h0 = (float) (kh / (kh + 1.0));
    d.highFirst = { h0, h0, (float) ((kh - 1.0) / (kh + 1.0)) };
    d.lowCut = cutSection (true, fl, 0.7071, fs);
    d.highCut = cutSection (false, fh, 0.7071, fs);

    for (int n = 0; n < 2; ++n)
    {
        const float gain = v[(size_t) (4 + 3 * n)];
        const double f = 20.0 * std::pow (1000.0, juce::jlimit (0.0f, 1.0f, v[(size_t) (5 + 3 * n)]));
        // The band narrows as it rises towards the top of the range.
        const double q = std::pow (10.0, std::abs (gain) / 40.0) * 0.1 * std::pow (100.0, juce::jlimit (0.0f, 1.0f, v[(size_t) (6 + 3 * n)]))
                       / ((f / 18000.0) * (f / 18000.0) + 1.0);
        d.bands[n] = eqSection (0, f, gain, q, fs);
    }
    return d;
}

PlateModel::GateSettings PlateModel::gateSettings (float gate, float depth, double fs) noexcept
{
    GateSettings g;
    g.on = gate < 0.999f;
    const float gClamped = gate < 0.0f ? 0.0f : std::min (gate, 1.0f);
    const float thresholdDb = 40.0f * gClamped - 40.0f;
    // Stored as squared gain, so it can be compared with a signal's power without a square root or
    // logarithm.
    g.thresholdPower = dbToGain (thresholdDb) * dbToGain (thresholdDb);
    // Lies 7.9 dB below the opening threshold. The gap gives hysteresis, so a level hovering near
    // one threshold does not make the gate chatter. With the knob at 0.5 the two points are -20
    // and -27.9 dB.
    g.releaseDb = thresholdDb - 7.9f;
    const float q = juce::jlimit (0.0f, 1.0f, depth);
    // The depth knob becomes a spread of 1 to 500, and both the attenuation and the opening time
    // follow from it. gateDepthText() contains the same two formulas and has to change along with
    // them.
    const float spread = 499.0f * q * q + 1.0f;
    const float maxAttenuation = 2.4f + spread * 0.0148f;
    // Deeper settings open faster: about 7.2 s at spread 1, 0.66 s near the default 0.5 and 0.33 s
    // at spread 500. The spread is at least 1, so the division is well defined.
    const double openTime = 0.662 * std::pow (125.0 / spread, 0.494);
    // Converts a time in seconds to a one-pole step per sample, so the gate moves at the same
    // speed at any sample rate. The time must be above zero.
    const auto coefficient = [fs] (double t) { return (float) (1.0 - std::exp (-1.0 / (t * fs))); };
    g.kA = coefficient (0.145);
    g.kB = coefficient (0.066);
    g.kOpen = coefficient (openTime);
    g.kFall = coefficient (1.48);
    g.kDown = coefficient (0.505);
    g.kUp = coefficient (0.01);
    // With depth clamped, maxAttenuation runs from about 2.41 to 9.8 dB, so this lies between
    // about 0.10 and 7.49. The max keeps it from turning negative if the constants above are
    // lowered.
    g.depthAboveFloor = std::max (maxAttenuation, 2.31f) - 2.31f;
    return g;
}

// Converts the raw knob values that need no filter design into units the audio path can use. Apart
// from drive, which goes straight to driveGains(), the inputs are clamped to their ranges.
PlateModel::Targets PlateModel::targets (float electronics, float drive, float preDelay, float width, float pan,
                                         double fs) noexcept
{
    Targets t;
    // The choice index arrives as a float and is truncated, then limited to the three voicings, so
    // driveGains() gets a valid one.
    t.electronics = juce::jlimit (0, 2, (int) electronics);
    const auto gains = driveGains (t.electronics, drive);
    t.pre = gains[0];
    t.post = gains[1];
    // In samples and still fractional; at 48 kHz the full knob gives 12000. The plate's own extra
    // pre-delay is not included, as it comes from shortDelays().
    t.preDelay = (float) (juce::jlimit (0.0f, 1.0f, preDelay) * 0.25 * fs);
    t.width = juce::jlimit (0.0f, 1.0f, width);
    t.pan = juce::jlimit (-1.0f, 1.0f, pan);
    return t;
}
} // namespace lumvar
