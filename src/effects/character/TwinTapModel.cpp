/*
 * Turns the twin tap's 0 to 1 knobs into readouts, delay times, gains and filter coefficients, and
 * holds the delay lines' reads. A block's delays start in periodSeconds, whose seconds targets
 * turns into internal samples less the group delay held in Filters. That delay is set by
 * designClock, so it has to run before targets, and designCuts has to follow a change of clock
 * factor too, as its coefficients also depend on the internal rate. The readouts repeat the
 * formulas of the audio maps in several places, so a curve changed in one has to be changed in the
 * other.
 */
#include "effects/character/TwinTapModel.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumvar
{
// The order is that of the Algorithm enum, whose values route switches on, so a name moved here
// would label another routing.
const juce::StringArray& TwinTapModel::algorithmNames()
{
    static const juce::StringArray names { "Classic", "Parallel", "Reverb", "Series", "CrissCross", "Ping-Pong" };
    return names;
}

// An exponential map with 1 taken off, so that knob 0 gives exactly 0 ms, rescaled so that 1 gives
// 8000 ms. The middle of the travel gives about 28 ms and 0.66 about 172 ms.
float TwinTapModel::knobToMs (float v)
{
    static const float fullScale = std::pow (10.0f, 4.9042f) - 1.0f;
    return (std::pow (10.0f, 4.9042f * params::unit01 (v)) - 1.0f) * 8000.0f / fullScale;
}

// Straight lines between measured-style points, steepest near the top. At 0.6 the search stops on
// the point at 0.75, so the result is 0.093 + 0.243 * 0.1 / 0.25 = 0.19.
float TwinTapModel::vcoCurve (float v)
{
    struct Point { float x, y; };
    static constexpr std::array<Point, 8> points {{ { 0.0f, 0.0f },     { 0.1f, 0.0104f }, { 0.2f, 0.0208f },
                                                    { 0.327f, 0.0412f }, { 0.5f, 0.093f },  { 0.75f, 0.336f },
                                                    { 0.9f, 0.659f },   { 1.0f, 1.0f } }};
    const auto x = params::unit01 (v);
    // k names the upper end of the segment. It starts at 1 and stops at the last point, so k - 1
    // and k are both valid at 0 and at 1.
    size_t k = 1;
    while (k < points.size() - 1 && x > points[k].x)
        ++k;
    const auto& a = points[k - 1];
    const auto& b = points[k];
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

// Four decades along the travel: 0.5 gives 10 Hz and the default 0.3 about 1.6 Hz.
float TwinTapModel::lowCutHz (float v) { return 0.1f * std::pow (10000.0f, params::unit01 (v)); }

juce::String TwinTapModel::frequencyText (float hz)
{
    using namespace params;
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, hz < 10.0f ? 1 : 0) + " Hz";
}

namespace
{
using namespace params;
using P = TwinTapModel::P;

juce::String timeText (float v)
{
    const auto ms = TwinTapModel::knobToMs (v);
    return decimals (ms, ms < 100.0f ? 1 : 0) + " ms";
}

// The knob shows 4 beats at full travel; the tap itself uses a slightly longer factor.
juce::String beatsText (float v) { return decimals (4.0f * v, 2) + " beats"; }
// The factor periodSeconds applies for the same knob, from 1 down to 0.5 at full travel.
juce::String adjustText (float v) { return decimals (std::exp2 (-v), 3); }
// The same line as the input gain in targets, -3.5 to 28.5 dB. The default 0.11 lands at 0.02 dB,
// practically unity.
juce::String inLevelText (float v) { return decimals (32.0f * unit01 (v) - 3.5f, 1) + " dB"; }
// loopGain as a percentage: the default 0.55 reads 37.8 % for a loop gain of 0.378.
juce::String feedbackText (float v) { return decimals (125.0f * unit01 (v) * unit01 (v), 1) + " %"; }
// The level before auto gain, whose extra cut targets adds without it showing here.
juce::String outLevelText (float v) { return decimals (40.0f * unit01 (v) - 40.0f, 1) + " dB"; }

// Follows vcoDepth without its 0.487 scale. Below 0.001 the value is a true 0, since the
// exponential alone would stop at 1/1024.
juce::String depthText (float v)
{
    const auto c = unit01 (v);
    return decimals (c < 0.001f ? 0.0f : std::exp2 (10.0f * c - 10.0f), 3);
}

juce::String rateText (float v)
{
    const auto hz = 0.1f * std::pow (2560.0f, unit01 (v));
    return decimals (hz, hz < 10.0f ? 2 : 1) + " Hz";
}

// The text's range is not the engine's corner range: the knob reads about 802 Hz to 15 kHz.
juce::String highCutText (float v)
{
    // Both ends read Off because the low-pass is not mixed in there: highCutResponse brings the
    // amount down to 0 at the top, and designCuts forces it to 0 at the bottom.
    if (v < 0.001f || v > 0.999f)
        return "Off";
    return TwinTapModel::frequencyText (800.0f * std::pow (18.75f, unit01 (v)));
}

juce::String lowCutText (float v)
{
    // Off is a corner of 0.01 Hz in designCuts, so the high-pass still runs and still blocks DC.
    if (v < 0.001f)
        return "Off";
    return TwinTapModel::frequencyText (TwinTapModel::lowCutHz (v));
}

juce::String panText (float v)
{
    // Whole degrees either side of the centre, on the scale of panGains: the default 0.125 gives
    // 15 - 60 = -45 and reads L 45.
    const auto n = juce::roundToInt (120.0f * v - 60.0f);
    if (n < 0)
        return "L " + juce::String (-n);
    if (n > 0)
        return "R " + juce::String (n);
    return "C";
}

juce::String vcoText (float v) { return decimals (TwinTapModel::vcoCurve (v), 2); }

Row knob (const char* id, const char* label, float defaultValue, ValueText text)
{
    return linear (id, label, 0.0f, 1.0f, 0.001f, defaultValue, text);
}

// The rows stand in the order of P, and the choice entries in the order of the indices the model
// uses: Multiply's index is the power of two in periodSeconds, and Shape's is the case in vcoWave.
const Row rows[] = {
    //       id           label             default
    toggle ("unitA",     "A in Beats", true),
    knob   ("timeA",     "Time A",          0.66f,   timeText),
    knob   ("beatsA",    "Beats A",         0.125f,  beatsText),
    toggle ("unitB",     "B in Beats", true),
    knob   ("timeB",     "Time B",          0.72f,   timeText),
    knob   ("beatsB",    "Beats B",         0.1875f, beatsText),
    toggle ("link",      "Link", false),
    knob   ("adjust",    "Adjust",          0.0f,    adjustText),
    choice ("multiply",  "Multiply",        { "1x", "2x", "4x", "8x" }, 0),
    knob   ("inLevel",   "In",              0.11f,   inLevelText),
    toggle ("autoGain",  "Auto Gain", false),
    choice ("algorithm", "Algorithm",       TwinTapModel::algorithmNames(), 5),
    knob   ("fbA",       "Feedback A",      0.55f,   feedbackText),
    knob   ("fbB",       "Feedback B",      0.55f,   feedbackText),
    knob   ("outA",      "Output A",        1.0f,    outLevelText),
    knob   ("outB",      "Output B",        1.0f,    outLevelText),
    knob   ("depth",     "Depth",           0.0f,    depthText),
    knob   ("rate",      "Rate",            0.3f,    rateText),
    toggle ("freeze",    "Freeze", false),
    choice ("rolloff",   "Rolloff",         { "Feedback", "Output" }, 0),
    knob   ("highCut",   "High Cut",        1.0f,    highCutText),
    knob   ("lowCut",    "Low Cut",         0.3f,    lowCutText),
    knob   ("panA",      "Pan A",           0.125f,  panText),
    knob   ("panB",      "Pan B",           0.875f,  panText),
    toggle ("phaseA",    "VCO A Invert", false),
    toggle ("phaseB",    "VCO B Invert", false),
    knob   ("vcoA",      "VCO A",           1.0f,    vcoText),
    knob   ("vcoB",      "VCO B",           1.0f,    vcoText),
    choice ("shape",     "VCO Shape",       { "Triangle", "Square", "Sine", "Ramp Up", "Ramp Down" }, 2),
    toggle ("flipA",     "Output A Invert", false),
    toggle ("flipB",     "Output B Invert", false),
    toggle ("enabled",   "On", true),
};
// Only the count is checked here. Two rows swapped against P would still compile.
static_assert (std::size (rows) == (size_t) P::count);

constexpr double pi = juce::MathConstants<double>::pi;

// The compander's curve x / (1 + (|x| / 2.85)^2.777)^(1 / 2.777).
constexpr float companderCeiling = 2.85f, companderKnee = 2.777f, companderInverseKnee = 0.36010084f;

// Q of the four sections of an eighth-order Butterworth low-pass.
constexpr float twinTapButterworthQ[4] = { 0.5098f, 0.6013f, 0.9f, 2.5629f };

// The write chain's elliptic low-pass prototype at 1 rad/s: zero, pole real part, pole imaginary part.
constexpr float twinTapEllipticTable[4][3] = {
    { 1.513574329f, -0.057922145f, 1.050547934f },
    { 1.72067592f, -0.190520249f, 0.94604731f },
    { 2.437743012f, -0.353394343f, 0.696134984f },
    { 6.664398937f, -0.490062932f, 0.264293327f },
};

// Per clock factor 1x, 2x, 4x, 8x: the write chain's extra low-pass and equalisers, then the feedback voicing.
struct ClockRow
{
    // The 1x row has 0 Hz and 0 dB equalisers, which equalisersOn leaves out of the chain. Their Q
    // is still 1 because designClock designs them regardless and divides by it.
    float extraHz, extraQ, eq1Hz, eq1Db, eq1Q, eq2Hz, eq2Db, eq2Q;
    float shelfPoleHz, shelfZeroHz, onePoleHz;
};
constexpr ClockRow twinTapClockTable[4] = {
    { 16104.0f, 0.33f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2887.0f, 5883.0f, 14575.0f },
    { 6257.3f, 1.62f, 2774.6f, -1.18f, 0.8f, 5745.0f, -5.51f, 1.89f, 2948.0f, 5443.0f, 10088.0f },
    { 3082.0f, 1.78f, 1434.7f, -1.53f, 0.64f, 2863.5f, -5.46f, 1.98f, 2613.0f, 3604.0f, 5400.0f },
    { 1553.4f, 1.63f, 752.7f, -1.95f, 0.74f, 1457.3f, -5.37f, 2.07f, 100.0f, 102.0f, 2355.0f },
};

// The high-cut knob at 0, 0.25, 0.5, 0.75, 1: corner Hz and how much of the low-pass is mixed in.
constexpr float highCutCorners[5] = { 617.0f, 1291.0f, 1829.0f, 3042.0f, 6000.0f };
// The amount falls as the corner rises, so the cut fades out towards the top of the knob instead
// of ending at a fully mixed 6 kHz low-pass.
constexpr float highCutAmounts[5] = { 0.853f, 0.7f, 0.575f, 0.294f, 0.0f };

// The bilinear transform's prewarped corner. The limit at 0.45 of the rate keeps the angle short
// of a quarter turn, where the tangent would blow up. At a 6 kHz internal rate every corner above
// 2700 Hz becomes 2700 Hz.
double tangent (double corner, double rate) { return std::tan (pi * std::min (corner, 0.45 * rate) / rate); }

// All coefficients are divided by n, the leading denominator term, so the section can assume it is
// 1. The gain at DC comes out as 1 for any corner and Q.
void lowPassSection (TapBiquad& s, double corner, double q, double rate)
{
    const double w = 2.0 * pi * std::min (corner, 0.45 * rate) / rate;
    const double alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), n = 1.0 + alpha;
    s.b0 = s.b2 = (float) ((1.0 - cw) / 2.0 / n);
    s.b1 = (float) ((1.0 - cw) / n);
    s.a1 = (float) (-2.0 * cw / n);
    s.a2 = (float) ((1.0 - alpha) / n);
}

void peakingSection (TapBiquad& s, double corner, double db, double q, double rate)
{
    const double w = 2.0 * pi * std::min (corner, 0.45 * rate) / rate;
    // The gain is split evenly between numerator and denominator, hence 40 and not 20: the peak is
    // a * a. At 0 dB a is 1, both sides match and the section passes its input unchanged.
    const double alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), a = std::pow (10.0, db / 40.0);
    const double n = 1.0 + alpha / a;
    s.b0 = (float) ((1.0 + alpha * a) / n);
    s.b1 = s.a1 = (float) (-2.0 * cw / n);
    s.b2 = (float) ((1.0 - alpha * a) / n);
    s.a2 = (float) ((1.0 - alpha / a) / n);
}

// Bilinear transform of a zero pair at +-q on the imaginary axis and a pole pair at r +- i, both
// scaled to the corner. The factor p / q2 makes the DC gain 1. The table's r is negative, which
// keeps m above 1 and the poles stable.
void ellipticSection (TapBiquad& s, double q, double r, double i, double corner, double rate)
{
    const double k = tangent (corner, rate), p = r * r + i * i, q2 = q * q, m = 1.0 - 2.0 * r * k + p * k * k;
    s.b0 = s.b2 = (float) ((q2 * k * k + 1.0) * p / q2 / m);
    s.b1 = (float) ((2.0 * q2 * k * k - 2.0) * p / q2 / m);
    s.a1 = (float) ((2.0 * p * k * k - 2.0) / m);
    s.a2 = (float) ((1.0 + 2.0 * r * k + p * k * k) / m);
}

// The opposite signs of b0 and b1 put the zero at DC, and the gain at Nyquist is 1. Without
// lowerClamp the caller has to keep the corner above 0; designCuts does, as its lowest is 0.01 Hz.
void highPassFirstOrder (TapFirstOrder& s, double corner, double rate, bool lowerClamp = true)
{
    if (lowerClamp)
        corner = std::max (corner, 0.01);
    const double k = tangent (corner, rate);
    s.b0 = (float) (1.0 / (1.0 + k));
    s.b1 = -s.b0;
    s.a1 = (float) ((k - 1.0) / (k + 1.0));
}

void lowPassFirstOrder (TapFirstOrder& s, double corner, double rate)
{
    const double k = tangent (corner, rate);
    s.b0 = s.b1 = (float) (k / (k + 1.0));
    s.a1 = (float) ((k - 1.0) / (k + 1.0));
}

// Gain 1 at DC and tan (pole) / tan (zero) at Nyquist, so a zero below the pole lifts the highs
// and the reverse cuts them. Swapping the two frequencies gives the exact inverse, even when
// tangent limits one of them.
void shelfFirstOrder (TapFirstOrder& s, double pole, double zero, double rate)
{
    const double g = 1.0 / tangent (pole, rate), l = tangent (zero, rate), h = g + 1.0;
    s.b0 = (float) ((1.0 / l + 1.0) / h);
    s.b1 = (float) ((1.0 - 1.0 / l) / h);
    s.a1 = (float) ((1.0 - g) / h);
}

float gainOrSilence (float db) { return dbToGainOrSilence (db); }
} // namespace

// Fills the table with gains, not outputs, so at's result is multiplied by x. At r = 1, an input
// of 2.85, the gain is 2^-0.36 = 0.78 and the output about 2.22.
TwinTapModel::CompanderTable::CompanderTable()
{
        for (size_t i = 0; i < gain.size(); ++i)
        {
            // The nodes are shifted by one so the first cubic has a neighbour below 0. The curve
            // is even, so the node at -1/128 takes the value at 1/128.
            const double r = std::abs (((double) i - 1.0) / perUnit);
            gain[i] = (float) std::pow (1.0 + std::pow (r, (double) companderKnee), -(double) companderInverseKnee);
        }
        // The Lagrange cubic through the nodes at -1, 0, 1 and 2, in powers of the fraction.
        for (size_t i = 0; i < cubic.size(); ++i)
        {
            // Cubic i spans nodes i + 1 to i + 2, giving v1 at fraction 0 and v2 at 1. Its last
            // index reads gain[i + 3], which is why gain is longer than cubic.
            const double v0 = gain[i], v1 = gain[i + 1], v2 = gain[i + 2], v3 = gain[i + 3];
            cubic[i] = { v1, -v0 / 3.0 - v1 / 2.0 + v2 - v3 / 6.0, v0 / 2.0 - v1 + v2 / 2.0,
                         (v3 - v0) / 6.0 + (v1 - v2) / 2.0 };
        }
    }

const TwinTapModel::CompanderTable& TwinTapModel::companderTable()
{
    // The first call pays for thousands of pow calls, so making it before audio runs keeps that
    // cost out of a block.
    static const CompanderTable table;
    return table;
}

std::span<const params::Row> TwinTapModel::parameterRows() { return rows; }

void TwinTapModel::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Twin Tap", rows);
}

// An equal-power law scaled by the square root of 2, so the centre, at 45 degrees, gives 1 on both
// sides. 0.125 is 0 degrees and gives 1.414 and 0. Below that the angle turns negative, and the
// clamp holds the far side at 0 instead of letting it flip polarity.
std::array<float, 2> TwinTapModel::panGains (float v)
{
    const double angle = (120.0 * params::unit01 (v) + 45.0 - 60.0) * pi / 180.0;
    return { (float) (std::max (std::cos (angle), 0.0) * 1.4142135), (float) (std::max (std::sin (angle), 0.0) * 1.4142135) };
}

std::array<float, 2> TwinTapModel::highCutResponse (float v)
{
    const float c = 4.0f * juce::jlimit (0.0f, 1.0f, v);
    // Held at 3 so that a knob at 1 uses the last segment with t = 1 and n + 1 stays inside the
    // tables. At 0.6, c is 2.4, so n = 2 and t = 0.4: about 2242 Hz, interpolated geometrically,
    // and an amount of 0.463, interpolated linearly.
    const int n = std::min ((int) c, 3);
    const float t = c - (float) n;
    return { highCutCorners[n] * std::pow (highCutCorners[n + 1] / highCutCorners[n], t),
             highCutAmounts[n] + (highCutAmounts[n + 1] - highCutAmounts[n]) * t };
}

float TwinTapModel::compand (float x) noexcept { return compandWith (companderTable(), x); }



double TwinTapModel::periodSeconds (bool inBeats, float timeKnob, float beatsKnob, float adjust, int multiply,
                                    double bpm) noexcept
{
    // At 120 bpm the default 0.125 gives 0.125 * 4.072 * 0.5 = 0.2545 s. The floor of 20 bpm also
    // keeps a tempo of 0 from dividing by zero.
    const double seconds = inBeats ? juce::jlimit (0.0f, 1.0f, beatsKnob) * 4.072 * 60.0 / std::max (bpm, 20.0)
                                   : knobToMs (timeKnob) * 0.001;
    // The 8 s limit comes before adjust and the multiplier, so 8x reaches 64 s. At an internal
    // rate divided by the same 8 that is as many samples as 8 s at the full rate, which ringLength
    // covers.
    return std::exp2 (-(double) juce::jlimit (0.0f, 1.0f, adjust)) * std::min (seconds, 8.0)
         * (double) (1 << juce::jlimit (0, 3, multiply));
}

float TwinTapModel::loopGain (float knob) noexcept
{
    const float c = juce::jlimit (0.0f, 1.0f, knob);
    // The gain passes 1 at a knob of about 0.894, beyond which the linear part of the loop grows
    // with each pass.
    return 1.25f * c * c;
}

// Tops out at 0.487. For an increment of this scale times a wave within +-1, one sample further
// back still adds at least 0.513 to the age, so the ages WarpTimeline searches stay in rising
// order.
float TwinTapModel::vcoDepth (float depthKnob) noexcept
{
    const float depth = juce::jlimit (0.0f, 1.0f, depthKnob);
    return (depth < 0.001f ? 0.0f : std::exp2 (10.0f * depth - 10.0f)) * 0.487f;
}

double TwinTapModel::vcoStep (float rateKnob, double rate) noexcept
{
    // The VCO runs 1 % faster than the knob's text.
    return 0.1 * std::pow (2560.0, (double) juce::jlimit (0.0f, 1.0f, rateKnob)) * 1.01 / rate;
}

TwinTapModel::Targets TwinTapModel::targets (double secondsA, double secondsB, double rate, const Filters& filters,
                                             float inLevel, bool autoGain, float levelA, float levelB) noexcept
{
    // In internal samples, like the delays it shortens, so rate has to be the internal rate and
    // filters has to be designed for the same clock factor.
    const double comp = filters.gdResample + filters.gdFilters - 8.3;
    const float in = juce::jlimit (0.0f, 1.0f, inLevel);
    // Takes a third of the input knob's dB range off both outputs: at 0.5 the input gain is 12.5
    // dB and each output drops by 5.33 dB.
    const float extra = autoGain ? -32.0f * in / 3.0f : 0.0f;
    // The floor of 1 is the shortest delay TapLine can read; a short time less the compensation
    // could fall below it.
    return { (float) std::max (1.0, secondsA * rate - comp), (float) std::max (1.0, secondsB * rate - comp),
             gainOrSilence (32.0f * in - 3.5f), gainOrSilence (40.0f * juce::jlimit (0.0f, 1.0f, levelA) - 40.0f + extra),
             gainOrSilence (40.0f * juce::jlimit (0.0f, 1.0f, levelB) - 40.0f + extra) };
}

//==============================================================================

float TapLine::readAt (float x, int writeIndex) const noexcept
{
    const int i = (int) x;
    const float f = x - (float) i;
    // The eight-point read starts three samples nearer the write position than i, so below 3 it
    // would wrap round to the oldest samples in the ring. The four-point read needs only one and
    // works from x = 1.
    if (x >= 3.0f)
        return readWith (weightsAt (f), i, writeIndex);
    // The index may go negative. The mask wraps it correctly because the length is a power of two.
    const auto at = [this, writeIndex] (int k) { return buffer[(size_t) ((writeIndex - 1 - k) & mask)]; };
    // Measured from the node at i - 1. At x = 1.5, t is also 1.5 and the weights are -0.0625,
    // 0.5625, 0.5625 and -0.0625 for nodes 0 to 3.
    const float t = f + 1.0f;
    const float d0 = t, d1 = t - 1.0f, d2 = t - 2.0f, d3 = t - 3.0f;
    return at (i - 1) * (d1 * d2 * d3 / -6.0f) + at (i) * (d0 * d2 * d3 / 2.0f)
         + at (i + 1) * (d0 * d1 * d3 / -2.0f) + at (i + 2) * (d0 * d1 * d2 / 6.0f);
}

float TapLine::read (float x) const noexcept { return readAt (x, w); }

void TapLine::size (int n)
{
    // Allocates, and drops whatever the ring held.
    buffer.assign ((size_t) n, 0.0f);
    // Turns the wrap into a bitwise and, which is right only when n is a power of two.
    mask = n - 1;
    w = 0;
}

void TapLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    w = 0;
}

// n has to equal the length of the line this timeline goes with, since the search wraps stamps
// with the mask it is passed.
void WarpTimeline::size (int n) { stamps.assign ((size_t) n, 0.0); }

void WarpTimeline::clear() noexcept
{
    std::fill (stamps.begin(), stamps.end(), 0.0);
    // Ages are total less a stamp, so the two have to be zeroed together; a total left over would
    // age every sample by that much.
    total = 0.0;
    hint = 1;
}

float WarpTimeline::find (float target, int writeIndex, int mask, int limit) noexcept
{
    return findInline (target, writeIndex, mask, limit);
}

//==============================================================================
void TwinTapModel::ToneChain::clear() noexcept
{
    highPass.clear();
    lowPass.clear();
    shelf.clear();
    onePole.clear();
}

// The emphasis pair surrounds the compander, so highs reach it louder and are squeezed first. At
// 48 kHz the lift is about 13 times near Nyquist. Quiet signals, which the compander leaves almost
// alone, come out of the pair nearly unchanged.
float TwinTapModel::WriteChain::process (float x, bool extraOn, bool eqOn) noexcept
{
    for (auto& s : elliptic)
        x = s.process (x);
    x = deEmphasis.process (compand (preEmphasis.process (x)));
    if (extraOn)
        x = extraLowPass.process (x);
    if (eqOn)
        x = eq2.process (eq1.process (x));
    return x;
}

void TwinTapModel::WriteChain::clear() noexcept
{
    for (auto& s : elliptic)
        s.clear();
    preEmphasis.clear();
    deEmphasis.clear();
    extraLowPass.clear();
    eq1.clear();
    eq2.clear();
}

// States only: coefficients, switches and group delays stay, so no redesign is needed afterwards.
void TwinTapModel::Filters::clear() noexcept
{
    for (int n = 0; n < 4; ++n)
    {
        decimation[n].clear();
        interpolationL[n].clear();
        interpolationR[n].clear();
    }
    for (auto* chain : { &feedbackA, &feedbackB, &rolloffL, &rolloffR })
        chain->clear();
    writeA.clear();
    writeB.clear();
}

void TwinTapModel::Filters::designClock (int h, double fs) noexcept
{
    // The internal rate. At 48 kHz and h = 4 it is 12 kHz, which puts the resampling corner at 4.8
    // kHz, under the internal Nyquist of 6 kHz. Those sections run at the full rate, so they are
    // designed with fs.
    const double rate = fs / h;
    // The table row: 1, 2, 4 and 8 give 0 to 3.
    const int g = juce::jlimit (0, 3, (int) std::lround (std::log2 ((double) h)));
    const auto& row = twinTapClockTable[g];

    // Coefficients only: a redesign while running keeps each section's own state.
    for (int n = 0; n < 4; ++n)
        for (auto* s : { &decimation[n], &interpolationL[n], &interpolationR[n] })
            lowPassSection (*s, 0.4 * rate, twinTapButterworthQ[n], fs);
    for (auto* chain : { &writeA, &writeB })
    {
        // Corner and rate are both divided by h, so the elliptic coefficients are the same at
        // every clock factor and the cutoff in Hz moves with the clock.
        for (int n = 0; n < 4; ++n)
            ellipticSection (chain->elliptic[n], twinTapEllipticTable[n][0], twinTapEllipticTable[n][1],
                             twinTapEllipticTable[n][2], 12596.0 / h, rate);
        lowPassSection (chain->extraLowPass, row.extraHz, row.extraQ, rate);
        peakingSection (chain->eq1, row.eq1Hz, row.eq1Db, row.eq1Q, rate);
        peakingSection (chain->eq2, row.eq2Hz, row.eq2Db, row.eq2Q, rate);
        shelfFirstOrder (chain->preEmphasis, 7824.0, 664.0, rate);
        shelfFirstOrder (chain->deEmphasis, 664.0, 7824.0, rate);
    }
    // A section whose corner would sit at or above 0.46 of its rate is skipped rather than bent by
    // the limit in tangent. At 44.1 kHz and 4x the internal 0.46 point is 5071.5 Hz, so the 5400
    // Hz one-pole is off; at 48 kHz it is 5520 Hz and the one-pole is on.
    extraLowPassOn = 0.46 * rate > row.extraHz;
    equalisersOn = g > 0;
    feedbackOnePoleOn = 0.46 * rate > row.onePoleHz;
    outputOnePoleOn = 0.46 * fs > 20334.0;

    for (auto* chain : { &feedbackA, &feedbackB })
    {
        shelfFirstOrder (chain->shelf, row.shelfPoleHz, row.shelfZeroHz, rate);
        lowPassFirstOrder (chain->onePole, row.onePoleHz, rate);
    }
    // The rolloff comes after the interpolation, so it uses fs and stays the same at every clock
    // factor.
    for (auto* chain : { &rolloffL, &rolloffR })
    {
        shelfFirstOrder (chain->shelf, 4102.0, 13385.0, fs);
        lowPassFirstOrder (chain->onePole, 20334.0, fs);
    }

    // The taps are shortened by the group delay at DC of what a pass goes through.
    gdFilters = groupDelayAtDc (feedbackA.shelf);
    // Chain A stands for both, as B has the same design. Pre-emphasis and de-emphasis are left out
    // because, as exact inverses, their delays cancel. A section switched off adds nothing.
    for (const auto& s : writeA.elliptic)
        gdFilters += groupDelayAtDc (s);
    if (extraLowPassOn)
        gdFilters += groupDelayAtDc (writeA.extraLowPass);
    if (equalisersOn)
        gdFilters += groupDelayAtDc (writeA.eq1) + groupDelayAtDc (writeA.eq2);
    if (feedbackOnePoleOn)
        gdFilters += groupDelayAtDc (feedbackA.onePole);
    gdResample = 0.0f;
    if (h >= 2)
    {
        for (const auto& s : decimation)
            gdResample += groupDelayAtDc (s);
        // Doubled for the interpolation, which has the same design as the decimation, and divided
        // by h to turn full-rate samples into internal ones. At h = 1 output skips the
        // interpolation, so the sum stays 0.
        gdResample = 2.0f * gdResample / (float) h;
    }
}

void TwinTapModel::Filters::designCuts (float low, float high, int clockFactor, double sampleRate) noexcept
{
    const double rate = sampleRate / clockFactor;
    const double g = low < 0.001f ? 0.01 : lowCutHz (low);
    auto [corner, amount] = highCutResponse (high);
    // The table alone would give 0.853 here, the strongest cut, where the knob reads Off.
    if (high < 0.001f)
        amount = 0.0f;
    for (auto* chain : { &feedbackA, &feedbackB })
    {
        highPassFirstOrder (chain->highPass, g, rate);
        lowPassFirstOrder (chain->lowPass, corner, rate);
    }
    for (auto* chain : { &rolloffL, &rolloffR })
    {
        highPassFirstOrder (chain->highPass, std::min (g, 0.45 * sampleRate), sampleRate, false);
        lowPassFirstOrder (chain->lowPass, corner, sampleRate);
    }
    // One amount serves the feedback chains and the rolloff, as ToneChain takes it with each
    // sample.
    highCutAmount = amount;
}

} // namespace lumvar
