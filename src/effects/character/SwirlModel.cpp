/*
 * Turns the control values of a stereo phaser into filter settings and runs the phaser one sample
 * at a time. rows() describes the controls, and small mapping functions convert 0 to 1 knob values
 * into hertz, decibels and feedback gain. For modulation, sweep() gathers the settings,
 * channelControls() makes a frequency, chain offset and resonance for each channel,
 * designCoefficients() turns these into coefficients, and phaserPass() filters with them. The
 * SecondChain from secondChain() has to be the same one in the last two steps. The signal memory
 * lies in the caller's PhaserPassState, and responseCurve() computes the matching magnitude in
 * closed form without it.
 */
#include "effects/character/SwirlModel.h"

#include "dsp/DspMath.h"
#include "dsp/FastTrig.h"
#include "dsp/Lanes.h"
#include "effects/character/ThrobEffect.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace lumvar
{
// Built once on first use and returned by reference. The style default of 35 in leadingRows counts
// into this list from 0 and lands on "PM 4", so a name inserted before it moves the default.
const juce::StringArray& swirlStyleNames()
{
    static const juce::StringArray names {
        "Super 12", "Super 8", "Super 7x5L", "Super 7x5", "Super 7-1", "Super 7", "Super 6", "Super 5-", "Super 5",
        "Super 4", "Super 3-", "Super 3", "Super 2", "Rezo 6 Hi", "Rezo 6 Mid", "Rezo 7 Low", "Rezo 6 Low", "PM 24",
        "PM 23x12", "PM 16", "PM 12x10", "PM 12", "PM 11x6", "PM 11", "PM 8x6", "PM 8", "PM 7x15", "PM 7x5",
        "PM 7x3", "PM 6x9", "PM 6 Peak", "PM 6", "PM 5x6", "PM 5 High", "PM 4x2", "PM 4", "PM 3x17", "PM 3x14",
        "PM 2x4", "PM 2", "Classic 12", "Classic 9", "Classic 7", "Classic 6", "Classic 5", "Classic 4",
        "Classic 3", "Classic 2", "WishWash", "Vacuum", "ThinMan", "ThinFace", "The Trine", "Squeezer", "SeeSaw",
        "Scoopy", "Primes", "Ninety", "Jet 4", "OuterIn", "HiWay", "Oog 12", "FatFace", "FatBottom", "Two-Oh-One",
        "Breath 4", "Dual 6", "Basement", "Custom", "Custom 7x22", "Custom 8x18"
    };
    return names;
}

// The order is that of the cases in shapeValue(): 0 is the triangle, 6 the sine, and the last
// entry falls to its default branch, which reads the custom points.
const juce::StringArray& swirlShapeNames()
{
    static const juce::StringArray names { "Triangle", "Peak", "Ramp Up", "Ramp Down", "Trapezoid", "Square",
                                           "Sine", "Custom" };
    return names;
}

const juce::StringArray& swirlDivisionNames()
{
    static const juce::StringArray names { "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars" };
    return names;
}

using namespace params;

namespace
{

juce::String frequencyText (float v)
{
    // The text goes through the same mapping as the sound, so both stay in step. 1500 Hz reads
    // "1.50 kHz" and 12000 Hz reads "12.0 kHz"; below 100 Hz one decimal is kept.
    const auto hz = SwirlModel::frequencyHz (v);
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return (hz < 100.0f ? decimals (hz, 1) : whole (hz)) + " Hz";
}

juce::String rateText (float v)
{
    const auto hz = SwirlModel::rateHz (v);
    return (hz < 1.0f ? decimals (hz, 2) : hz < 10.0f ? decimals (hz, 1) : whole (hz)) + " Hz";
}

juce::String resonanceText (float v) { return whole (v * 100.0f); }
juce::String percentText (float v) { return whole (v * 100.0f) + " %"; }
juce::String octaveText (float v) { return decimals (v, 1) + " oct"; }
juce::String offsetText (float v) { return decimals (v, 2) + " oct"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String glideText (float v) { return whole (v) + " ms"; }

const Row leadingRows[] = {
    //       id           label          start    end    step    default
    choice ("style",     "Style",       swirlStyleNames(), 35),
    linear ("frequency", "Frequency",    0.0f,   1.0f, 0.001f,  0.5f, frequencyText),
    linear ("resonance", "Resonance",    0.0f,   1.0f, 0.001f,  0.2f, resonanceText),
    linear ("depth",     "Depth",        0.0f,   1.0f, 0.001f,  0.5f, percentText),
    linear ("freqMod",   "Freq Mod",   -10.0f,  10.0f, 0.01f,   8.0f, octaveText),
    choice ("shape",     "Shape",       swirlShapeNames(), 0),
    toggle ("sync",      "Sync", false),
    linear ("rate",      "Rate",         0.0f,   1.0f, 0.001f,  0.5f, rateText),
    choice ("division",  "Division",    swirlDivisionNames(), 3),
    linear ("lrOffset",  "L/R Offset",  -2.0f,   2.0f, 0.01f,   0.0f, offsetText),
    toggle ("lrReverse", "L/R Reverse", false),
    linear ("resMod",    "Res Mod",    -60.0f,  60.0f, 0.1f,    0.0f, decibelText),
    toggle ("resModRev", "Res Mod Rev", false),
    linear ("resOfsMod", "Res Ofs Mod", -12.0f, 12.0f, 0.01f,   0.0f, octaveText),
    toggle ("resOfsRev", "Res Ofs Rev", false),
    choice ("analog",    "Analog",      analogStyleNames(), 1),
    linear ("input",     "Input",      -24.0f,  24.0f, 0.01f,   0.0f, decibelText),
    linear ("output",    "Output",     -24.0f,  24.0f, 0.01f,   0.0f, decibelText),
    linear ("mix",       "Mix",          0.0f,   1.0f, 0.001f,  1.0f, percentText),
};

using P = SwirlModel::Param;
// The leading rows must end exactly where the custom points begin in Param, because rows() appends
// those points next. The assertion compares counts, so the order within the table has to follow
// the enum by hand.
static_assert (std::size (leadingRows) == (size_t) P::c0);

// The custom points start as one triangle: up to 1 at the middle point and back down.
float customDefault (int i) { return i < 16 ? (float) i / 16.0f : 2.0f - (float) i / 16.0f; }

} // namespace

// Assembled once, in Param order: the leading rows, the custom points, then the step controls and
// the on switch. A new control needs its enum entry at the same position.
const std::vector<Row>& SwirlModel::rows()
{
    static const std::vector<Row> rows = []
    {
        std::vector<Row> r (std::begin (leadingRows), std::end (leadingRows));
        // The ids count from 0 and the labels from 1, so "c0" is shown as "Custom 1".
        for (int i = 0; i < SwirlModel::numCustomPoints; ++i)
            r.push_back (linear ("c" + juce::String (i), "Custom " + juce::String (i + 1), 0.0f, 1.0f, 0.001f,
                                 customDefault (i), percentText));
        r.push_back (choice ("source",        "Source",         juce::StringArray { "LFO", "Step" }, 0));
        r.push_back (linear ("stepThreshold", "Step Threshold", -60.0f,   0.0f, 0.1f, -29.0f, decibelText));
        r.push_back (linear ("stepGlide",     "Step Glide",       1.0f, 500.0f, 0.1f,  45.0f, glideText));
        r.push_back (toggle ("enabled",       "On", true));
        jassert (r.size() == (size_t) P::count);
        return r;
    }();
    return rows;
}

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
} // namespace

// Exponential, so equal knob travel gives equal musical intervals: 0 is 5 Hz, 0.5 about 316 Hz and
// 1 is 20 kHz.
float SwirlModel::frequencyHz (float v) { return 5.0f * std::pow (4000.0f, params::unit01 (v)); }

float SwirlModel::rateHz (float v)
{
    // The exponential runs past both limits, so the knob has flat ends: below about 0.12 the rate
    // stays at 0.02 Hz, above about 0.89 at 100 Hz. The middle gives about 1.3 Hz.
    return juce::jlimit (0.02f, 100.0f, std::pow (10.0f, 4.82f * params::unit01 (v) - 2.296f));
}

// Straight lines between the points, steepest in the last twentieth of the knob. For 0.6 the
// segment from 0.5 to 0.75 applies: 10 + 10 * 0.1 / 0.25 = 14 dB.
float SwirlModel::resonanceDb (float v)
{
    v = params::unit01 (v);
    struct Point { float x, db; };
    constexpr Point points[] = { { 0.0f, 0.0f }, { 0.25f, 3.0f }, { 0.5f, 10.0f }, { 0.75f, 20.0f },
                                 { 0.95f, 45.0f }, { 1.0f, 180.0f } };
    int k = 0;
    // Stopping at 4 keeps points[k + 1] within the six entries, even for v = 1.
    while (k < 4 && v > points[k + 1].x)
        ++k;
    const auto& a = points[k];
    const auto& b = points[k + 1];
    return a.db + (b.db - a.db) * (v - a.x) / (b.x - a.x);
}

float SwirlModel::shapeValue (int shape, double phase, const float points[32])
{
    // Subtracting the floor wraps phases of any size, negative ones too: -0.25 becomes 0.75.
    const double f = phase - std::floor (phase);
    const double tri = f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
    switch (shape)
    {
        case 0: return (float) tri;
        case 1: return (float) (tri * tri * tri);
        case 2: return (float) f;
        case 3: return (float) (1.0 - f);
        // A triangle of double height with its ends cut off: 0 up to f = 0.125, rising to 1 at
        // 0.375, held until 0.625 and back to 0 at 0.875.
        case 4: return (float) juce::jlimit (0.0, 1.0, f < 0.5 ? 4.0 * f - 0.5 : 3.5 - 4.0 * f);
        case 5: return f < 0.5 ? 1.0f : 0.0f;
        case 6: return (float) (0.5 - 0.5 * std::cos (2.0 * pi * f));
        // The points are held as 32 steps without interpolation. The limit keeps the index valid
        // if f rounds up to 1.
        default: return points[juce::jlimit (0, 31, (int) (32.0 * f))];
    }
}

// Makes the sweep narrower as the centre rises: 0.557 at 400 Hz and 0.0985 less for each octave
// above. The upper limit holds below about 18 Hz, the lower one above about 10 kHz.
float SwirlModel::frequencyFactor (float hz) noexcept
{
    return juce::jlimit (0.1f, 1.0f, 0.557f - 0.0985f * std::log2 (std::max (hz, 1.0f) / 400.0f));
}

// The width of the sweep in octaves, without its direction. Half depth with 8 octaves at 400 Hz
// gives 8 * 0.5 * 0.557, about 2.2.
float SwirlModel::depthScale (float depth, float octaves, float hz)
{
    return std::abs (octaves) * juce::jlimit (0.0f, 1.0f, depth) * frequencyFactor (hz);
}

float SwirlModel::feedbackAmount (const PhaserStyle& row, float resDb)
{
    // Limited before and after the row's scaling, so q stays within 0 to 80 and the result within
    // 0 to 0.9999, short of full feedback.
    const float q = juce::jlimit (0.0f, 80.0f, juce::jlimit (0.0f, 80.0f, resDb) * row.resScale + row.resOffset);
    // A passes value of 1 means the filter runs twice, as responseCurve() shows, so each run gets
    // half the decibels. At q = 20 a single run uses 0.9 and each of two runs about 0.68; the peak
    // gains 1 / (1 - fb) then multiply to the same 20 dB.
    return 1.0f - std::pow (10.0f, -q / (row.passes == 1 ? 40.0f : 20.0f));
}

float SwirlModel::wetGain (const PhaserStyle& row, float resDb)
{
    // Lowers the wet level as resonance grows. With a wetSlope of 1, 20 dB of resonance takes off
    // 4.82 dB.
    return row.gain * dbToGainOrSilence (-0.241f * row.wetSlope * juce::jlimit (0.0f, 80.0f, resDb));
}

// For a first-order allpass (a + z^-1) / (1 + a z^-1) that turns the phase by 90 degrees at hz.
// The coefficient is 0 at a quarter of the rate; the limits keep the tangent finite and the
// coefficient between -1 and about 0.73.
float SwirlModel::allpassCoefficient (double hz, double rate)
{
    const double t = std::tan (pi * juce::jlimit (2.0, 0.45 * rate, hz) / rate);
    return (float) ((t - 1.0) / (t + 1.0));
}

float SwirlModel::warpedTangent (float hz, float lowest, float rate) noexcept
{
    // The angle stays below 0.45 pi, where the cosine is above 0.15: the quotient keeps the sine's and cosine's
    // 1e-7 within 1e-6 relative.
    float s, c;
    sinCosFast (3.14159265f * juce::jlimit (lowest, 0.45f * rate, hz) / rate, s, c);
    return s / c;
}

void SwirlModel::warpedTangents (const float* hz, const float* lowest, float rate, float* tangents) noexcept
{
    // warpedTangent's operations lane by lane, sinCosFast's among them, in the same order and without contraction
    // (this code is no kernel), so every lane is the scalar result bit for bit.
    using L = FloatLanes4;
    L h, low;
    // Copying with memcpy asks no alignment of the callers' arrays, but each must hold a full
    // register of values.
    std::memcpy (&h, hz, sizeof h);
    std::memcpy (&low, lowest, sizeof low);
    const L high = L {} + 0.45f * rate;
    // jlimit's comparisons as it makes them, so that a NaN passes the same way.
    h = h < low ? low : (high < h ? high : h);
    L sine, cosine;
    sinCosFastLanes (3.14159265f * h / rate, sine, cosine);
    const L t = sine / cosine;
    std::memcpy (tangents, &t, sizeof t);
}

float SwirlModel::allpassCoefficientFast (float hz, float rate) noexcept
{
    const float t = warpedTangent (hz, 2.0f, rate);
    return (t - 1.0f) / (t + 1.0f);
}

// Writes just what the style uses: aB stays untouched without a second chain, bHP and cHP without
// a high-pass. phaserPass() skips the same fields under the same conditions.
void SwirlModel::designCoefficients (const PhaserStyle& r, const SecondChain& chain, const ChannelControl& control,
                                     float rate, PhaserCoefficients& k) noexcept
{
    // The three tangents in the lanes of one register; exp2 of 0 is exactly 1.
    const float fc = control.hz, ofs = control.chainTwoOctaves;
    // The offset is in octaves, so 1 doubles the second chain's frequency. The fourth lane is
    // filler: it is limited to 1 Hz and its tangent is not read.
    const float hzOf[4] = { fc * r.ratioA, fc * chain.ratio * (ofs == 0.0f ? 1.0f : std::exp2 (ofs)), fc * r.hp, 0.0f };
    constexpr float lowest[4] = { 2.0f, 2.0f, 1.0f, 1.0f };
    float t[4];
    warpedTangents (hzOf, lowest, rate, t);
    k.aA = (t[0] - 1.0f) / (t[0] + 1.0f);
    if (chain.stages > 0)
        k.aB = (t[1] - 1.0f) / (t[1] + 1.0f);
    if (r.hp > 0.0f)
    {
        k.bHP = 1.0f / (t[2] + 1.0f);
        k.cHP = (t[2] - 1.0f) / (t[2] + 1.0f);
    }
}

// For b (1 - z^-1) / (1 + c z^-1), which blocks DC and has a gain of 1 at half the rate.
void SwirlModel::highPassCoefficients (double hz, double rate, float& bHP, float& cHP)
{
    const double t = std::tan (pi * juce::jlimit (1.0, 0.45 * rate, hz) / rate);
    bHP = (float) (1.0 / (t + 1.0));
    cHP = (float) ((t - 1.0) / (t + 1.0));
}

SwirlModel::SecondChain SwirlModel::secondChain (const PhaserStyle& row, float offsetModulation) noexcept
{
    // Offset modulation needs a chain of its own to move. A row without one gets a copy of chain
    // one with delayed feedback, which at zero offset has the same response as the one-sample-late
    // chain one output that phaserPass() otherwise feeds back.
    if (row.nB == 0 && offsetModulation != 0.0f)
        return { row.n, row.ratioA, true };
    return { row.nB, row.ratioB, row.fbDelayed != 0 };
}

SwirlModel::Sweep SwirlModel::sweep (float freqMod, float lrOffset, bool lrReverse, float resMod, bool resModRev,
                                     float resOfsMod, bool resOfsRev, float depth) noexcept
{
    Sweep s;
    s.freqMod = freqMod;
    s.lrOffset = lrOffset;
    s.lrReverse = lrReverse;
    s.resMod = resMod;
    s.resModRev = resModRev;
    s.resOfsRev = resOfsRev;
    s.depth = params::unit01 (depth);
    // The offset works only against the direction of the main sweep.
    s.offsetMod = freqMod * resOfsMod < 0.0f ? resOfsMod : 0.0f;
    return s;
}

// u is the modulation value, and the right channel may use it mirrored as 1 - u. Frequency offsets
// are in octaves: u = 0.5, freqMod = 8, depth = 0.5 and kL = 0.557 raise the left channel by about
// 1.11 octaves, from 400 to about 866 Hz.
void SwirlModel::channelControls (const Sweep& s, float hz, float kL, float kR, float u, float resDb,
                                  ChannelControl (&out)[2], float& offsetLeft) noexcept
{
    const float uR = s.lrReverse ? 1.0f - u : u;
    const float source[2] = { u, uR };
    const float k[2] = { kL, kR };
    // The fixed lrOffset goes to the right channel alone and is not scaled by depth, so it remains
    // at zero depth.
    const float offsets[2] = { u * s.freqMod * s.depth * kL, s.lrOffset + uR * s.freqMod * s.depth * kR };
    offsetLeft = offsets[0];
    for (int c = 0; c < 2; ++c)
    {
        const float uo = s.resOfsRev ? 1.0f - source[c] : source[c];
        const float ur = s.resModRev ? 1.0f - source[c] : source[c];
        out[c].hz = hz * std::exp2 (offsets[c]);
        out[c].chainTwoOctaves = k[c] * s.depth * uo * s.offsetMod;
        // Not limited here; the sum may go below 0 or above 80 dB, and feedbackAmount() and
        // wetGain() bring it into range.
        out[c].resonanceDb = resDb + ur * s.depth * s.resMod;
    }
}

// The threshold is a power, so it divides by 10: -29 dB gives about 0.00126. It has to be compared
// with a squared level, not an amplitude.
SwirlModel::StepSettings SwirlModel::stepSettings (float thresholdDb, float glideMs, double rate) noexcept
{
    StepSettings s;
    s.threshold = std::pow (10.0f, thresholdDb / 10.0f);   // a power
    s.rearm = std::pow (10.0f, -0.15f) * s.threshold;      // 1.5 dB lower
    // The share kept per sample, with a time constant of 10 ms. The glide below is the opposite
    // form, the share of the remaining distance moved per sample, and its floor of 1 ms prevents a
    // division by zero.
    s.detector = (float) std::exp (-1.0 / (0.01 * rate));
    s.glide = (float) (1.0 - std::exp (-1.0 / (std::max ((double) glideMs, 1.0) * 0.001 * rate)));
    return s;
}

SwirlModel::AnalogSettings SwirlModel::analogSettings (int style, double rate) noexcept
{
    AnalogSettings k;
    // Styles count from 1 and the table from 0, so 0 ends up with the settings of style 1.
    style = juce::jlimit (1, 8, style);
    const auto& a = swirlAnalogTable[style - 1];
    k.curve = swirlShaperCurve (style - 1);
    k.makeUp = dbToGainOrSilence (a.makeUpDb);
    k.thresholdDb = a.thresholdDb;
    k.ratio = a.ratio;
    k.knee = a.kneeDb;
    // The lower edge of the knee as a linear gain, so an envelope can be tested against it without
    // a logarithm. A threshold of -20 dB with a 6 dB knee gives -23 dB, about 0.071.
    k.quietEnvelope = dbToGain (a.thresholdDb - a.kneeDb / 2.0f);
    // Gain change in decibels per decibel above the threshold: a ratio of 4 gives -0.75.
    k.slope = 1.0f / a.ratio - 1.0f;
    // The factor of a quadratic knee, which meets the straight line at the knee's upper edge:
    // kneeSlope * knee² equals slope * halfKnee. The floor of 0.01 keeps a zero knee from dividing
    // by zero.
    k.kneeSlope = k.slope / (2.0f * std::max (a.kneeDb, 0.01f));
    k.halfKnee = a.kneeDb / 2.0f;
    k.attack = (float) std::exp (-1.0 / (0.001 * rate));
    k.release = (float) std::exp (-1.0 / ((style == 7 ? 200.0 : 80.0) * 0.001 * rate));   // "Pump" lets go slowly
    k.dc = (float) (1.0 - 31.415928 / rate);   // a pole at 5 Hz
    return k;
}

// Runs one sample through one pass and updates p, so each channel and each pass needs a state of
// its own. fb comes from feedbackAmount(); secondPass only selects the mix gains.
float SwirlModel::phaserPass (PhaserPassState& p, const PhaserCoefficients& k, const SecondChain& chain, int style,
                              float x, float fb, bool secondPass) noexcept
{
    const auto& r = phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, style)];
    const int nB = juce::jlimit (0, 24, chain.stages);
    const bool highPass = r.hp > 0.0f;

    // The feedback path's output as a function of this sample's chain input g: S + E g.
    float s = 0.0f, e = 0.0f;
    if (chain.delayed)
    {
        // The feedback comes from the previous sample, so it does not depend on g and e stays 0.
        s = p.lastFeedback;
    }
    else if (nB > 0)
    {
        // A trial run of chain two that reads its states without changing them. Each stage maps s
        // + e g to a new pair, so after two stages with aB = -0.5, e is 0.25. This must come
        // before the real run below, which overwrites the states.
        e = 1.0f;
        for (int m = 0; m < nB; ++m)
        {
            s = k.aB * s + p.chainTwo[m];
            e = k.aB * e;
        }
        if (highPass)
        {
            s = k.bHP * s + p.highPass;
            e = k.bHP * e;
        }
    }
    else
    {
        s = p.delayed;
        if (highPass)
            s = k.bHP * s + p.highPass;
    }

    // The loop solved within the sample; without chain two in it the divisor is exactly 1.
    const float f = fb * r.fbScale;
    // With x = 1, f = 0.9, s = 0.1 and e = 0.25 this gives 1.09 / 0.775, about 1.41. The divisor
    // stays above 0 as long as f and e are both below 1 in size.
    const float g = (x + f * s) / (1.0f - f * e);

    float v = g;
    for (int m = 0; m < r.n; ++m)
    {
        const float y = k.aA * v + p.chainOne[m];
        p.chainOne[m] = v - k.aA * y;
        v = y;
    }
    // Chain one is heard and fed back one sample late. The old value has to be taken before the
    // new one replaces it.
    const float h = p.delayed;
    p.delayed = v;

    float w = h;
    if (nB > 0)
    {
        // Chain two starts from g, parallel to chain one, and is heard only through the feedback.
        w = g;
        for (int m = 0; m < nB; ++m)
        {
            const float y = k.aB * w + p.chainTwo[m];
            p.chainTwo[m] = w - k.aB * y;
            w = y;
        }
    }
    if (highPass)
    {
        const float y = k.bHP * w + p.highPass;
        p.highPass = -k.bHP * w - k.cHP * y;
        w = y;
    }
    // Stored for every style, so a change to a delayed chain finds the latest value here.
    p.lastFeedback = w;

    return secondPass ? g * r.mix2G + x * r.mix2X + h * r.mix2H : g * r.mixG + x * r.mixX + h * r.mixH;
}

// The steady-state gain of phaserPass() in decibels at atHz, from the row alone: no modulation or
// offset enters. The fixed rate of 96 kHz makes the curve independent of the playback rate.
float SwirlModel::responseCurve (int style, float centreHz, float resonanceKnob, float atHz)
{
    constexpr double rate = 96000.0;
    const auto& r = phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, style)];
    using C = std::complex<double>;
    const C zInv = std::polar (1.0, -2.0 * pi * (double) atHz / rate);
    const auto allpass = [&] (double hz, int stages)
    {
        const double a = (double) allpassCoefficient (hz, rate);
        return std::pow ((a + zInv) / (1.0 + a * zInv), stages);
    };
    // The extra zInv is the one-sample delay that phaserPass() keeps in p.delayed. Chain two has
    // no such delay, so it gets zInv only through fbDelayed.
    const C chainOne = allpass ((double) centreHz * r.ratioA, r.n) * zInv;
    C path = r.nB > 0 ? allpass ((double) centreHz * r.ratioB, r.nB) : chainOne;
    if (r.hp > 0.0f)
    {
        float b, c;
        highPassCoefficients ((double) centreHz * r.hp, rate, b, c);
        path *= (double) b * (1.0 - zInv) / (1.0 + (double) c * zInv);
    }
    if (r.fbDelayed != 0)
        path *= zInv;
    path *= (double) r.fbScale;

    const float resDb = resonanceDb (resonanceKnob);
    const double fb = feedbackAmount (r, resDb);
    const C loop = 1.0 - fb * path;
    // g is x / loop, so the gains for g and h are divided by the loop and the direct gain mixX is
    // not.
    C t = ((double) r.mixG + (double) r.mixH * chainOne) / loop + (double) r.mixX;
    if (r.passes == 1)
        t *= ((double) r.mix2G + (double) r.mix2H * chainOne) / loop + (double) r.mix2X;
    t *= (double) wetGain (r, resDb);
    // The small addend keeps the logarithm finite in a complete notch, which then reads -180 dB.
    return (float) (20.0 * std::log10 (std::abs (t) + 0.000000001));
}
} // namespace lumvar
