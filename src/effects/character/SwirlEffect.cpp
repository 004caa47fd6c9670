#include "effects/character/SwirlEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DcBlocker.h"
#include "dsp/DspMath.h"
#include "dsp/FastMath.h"
#include "dsp/FastTrig.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "effects/SlotDisplay.h"
#include "effects/character/ThrobEffect.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if LUMVARA_KERNEL_TARGETS
    #include <immintrin.h>
#endif

namespace lumvar
{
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

namespace
{
using namespace params;

juce::String frequencyText (float v)
{
    const auto hz = SwirlEffect::frequencyHz (v);
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return (hz < 100.0f ? decimals (hz, 1) : whole (hz)) + " Hz";
}

juce::String rateText (float v)
{
    const auto hz = SwirlEffect::rateHz (v);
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


enum class P
{
    style, frequency, resonance, depth, freqMod, shape, sync, rate, division, lrOffset, lrReverse, resMod,
    resModRev, resOfsMod, resOfsRev, analog, input, output, mix, c0,
    source = c0 + SwirlEffect::numCustomPoints, stepThreshold, stepGlide, enabled, count
};
static_assert (std::size (leadingRows) == (size_t) P::c0);

// The custom points start as one triangle: up to 1 at the middle point and back down.
float customDefault (int i) { return i < 16 ? (float) i / 16.0f : 2.0f - (float) i / 16.0f; }

const std::vector<Row>& allRows()
{
    static const std::vector<Row> rows = []
    {
        std::vector<Row> r (std::begin (leadingRows), std::end (leadingRows));
        for (int i = 0; i < SwirlEffect::numCustomPoints; ++i)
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

constexpr double pi = juce::MathConstants<double>::pi;

// The frequency factor of the sweep depth: deep sweeps low down, shallow ones near the top.
float frequencyFactor (float hz) noexcept
{
    return juce::jlimit (0.1f, 1.0f, 0.557f - 0.0985f * std::log2 (std::max (hz, 1.0f) / 400.0f));
}

float clampedGain (float db) noexcept { return dbToGainOrSilence (db); }

} // namespace

float SwirlEffect::frequencyHz (float v) { return 5.0f * std::pow (4000.0f, params::unit01 (v)); }

float SwirlEffect::rateHz (float v)
{
    return juce::jlimit (0.02f, 100.0f, std::pow (10.0f, 4.82f * params::unit01 (v) - 2.296f));
}

float SwirlEffect::resonanceDb (float v)
{
    v = params::unit01 (v);
    struct Point { float x, db; };
    constexpr Point points[] = { { 0.0f, 0.0f }, { 0.25f, 3.0f }, { 0.5f, 10.0f }, { 0.75f, 20.0f },
                                 { 0.95f, 45.0f }, { 1.0f, 180.0f } };
    int k = 0;
    while (k < 4 && v > points[k + 1].x)
        ++k;
    const auto& a = points[k];
    const auto& b = points[k + 1];
    return a.db + (b.db - a.db) * (v - a.x) / (b.x - a.x);
}

float SwirlEffect::shapeValue (int shape, double phase, const float points[32])
{
    const double f = phase - std::floor (phase);
    const double tri = f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
    switch (shape)
    {
        case 0: return (float) tri;
        case 1: return (float) (tri * tri * tri);
        case 2: return (float) f;
        case 3: return (float) (1.0 - f);
        case 4: return (float) juce::jlimit (0.0, 1.0, f < 0.5 ? 4.0 * f - 0.5 : 3.5 - 4.0 * f);
        case 5: return f < 0.5 ? 1.0f : 0.0f;
        case 6: return (float) (0.5 - 0.5 * std::cos (2.0 * pi * f));
        default: return points[juce::jlimit (0, 31, (int) (32.0 * f))];
    }
}

float SwirlEffect::depthScale (float depth, float octaves, float hz)
{
    return std::abs (octaves) * juce::jlimit (0.0f, 1.0f, depth) * frequencyFactor (hz);
}

float SwirlEffect::feedbackAmount (const PhaserStyle& row, float resDb)
{
    const float q = juce::jlimit (0.0f, 80.0f, juce::jlimit (0.0f, 80.0f, resDb) * row.resScale + row.resOffset);
    return 1.0f - std::pow (10.0f, -q / (row.passes == 1 ? 40.0f : 20.0f));
}

float SwirlEffect::wetGain (const PhaserStyle& row, float resDb)
{
    return row.gain * clampedGain (-0.241f * row.wetSlope * juce::jlimit (0.0f, 80.0f, resDb));
}

float SwirlEffect::allpassCoefficient (double hz, double rate)
{
    const double t = std::tan (pi * juce::jlimit (2.0, 0.45 * rate, hz) / rate);
    return (float) ((t - 1.0) / (t + 1.0));
}

float SwirlEffect::warpedTangent (float hz, float lowest, float rate) noexcept
{
    // The angle stays below 0.45 pi, where the cosine is above 0.15: the quotient keeps the sine's and cosine's
    // 1e-7 within 1e-6 relative.
    float s, c;
    sinCosFast (3.14159265f * juce::jlimit (lowest, 0.45f * rate, hz) / rate, s, c);
    return s / c;
}

void SwirlEffect::warpedTangents (const float* hz, const float* lowest, float rate, float* tangents) noexcept
{
    // warpedTangent's operations lane by lane, sinCosFast's among them, in the same order and without contraction
    // (this code is no kernel), so every lane is the scalar result bit for bit.
    using L = FloatLanes4;
    L h, low;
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

float SwirlEffect::allpassCoefficientFast (float hz, float rate) noexcept
{
    const float t = warpedTangent (hz, 2.0f, rate);
    return (t - 1.0f) / (t + 1.0f);
}

namespace
{
// One pass on `count` channels at once, each with its own state, coefficients and feedback; the channel loops sit
// innermost so that the channels' independent chains overlap in the processor. Per channel the arithmetic is
// exactly that of one channel alone.
template <int count>
inline void runPasses (SwirlEffect::PhaserPassState* const* p, const SwirlEffect::PhaserCoefficients* const* k,
                       const SwirlEffect::SecondChain& chain, const PhaserStyle& r, float* x, const float* fb,
                       bool secondPass) noexcept
{
    const int nB = juce::jlimit (0, 24, chain.stages);
    const bool highPass = r.hp > 0.0f;
    float s[count], e[count], g[count], v[count], h[count], w[count];
    // Local copies: the stores into the states could otherwise alias them and force a reload per stage.
    float aA[count], aB[count], bHP[count], cHP[count];
    for (int c = 0; c < count; ++c)
    {
        aA[c] = k[c]->aA;
        aB[c] = k[c]->aB;
        bHP[c] = k[c]->bHP;
        cHP[c] = k[c]->cHP;
    }
    for (int c = 0; c < count; ++c)
    {
        s[c] = chain.delayed ? p[c]->lastFeedback : nB > 0 ? 0.0f : p[c]->delayed;
        e[c] = chain.delayed || nB == 0 ? 0.0f : 1.0f;
    }
    if (! chain.delayed && nB > 0)
    {
        for (int m = 0; m < nB; ++m)
            for (int c = 0; c < count; ++c)
            {
                s[c] = aB[c] * s[c] + p[c]->chainTwo[m];
                e[c] = aB[c] * e[c];
            }
        if (highPass)
            for (int c = 0; c < count; ++c)
            {
                s[c] = bHP[c] * s[c] + p[c]->highPass;
                e[c] = bHP[c] * e[c];
            }
    }
    else if (! chain.delayed && highPass)
    {
        for (int c = 0; c < count; ++c)
            s[c] = bHP[c] * s[c] + p[c]->highPass;
    }

    // Without a loop to solve, the divisor is exactly 1; skipping the division keeps it off the feedback's path.
    const bool solved = ! chain.delayed && nB > 0;
    for (int c = 0; c < count; ++c)
    {
        const float f = fb[c] * r.fbScale;
        g[c] = solved ? (x[c] + f * s[c]) / (1.0f - f * e[c]) : x[c] + f * s[c];
        v[c] = g[c];
    }
    for (int c = 0; c < count; ++c)
        w[c] = g[c];
    // Both chains start from g and are independent, so their common stages run side by side.
    const int common = std::min (r.n, nB);
    for (int m = 0; m < common; ++m)
        for (int c = 0; c < count; ++c)
        {
            const float y = aA[c] * v[c] + p[c]->chainOne[m];
            p[c]->chainOne[m] = v[c] - aA[c] * y;
            v[c] = y;
            const float z = aB[c] * w[c] + p[c]->chainTwo[m];
            p[c]->chainTwo[m] = w[c] - aB[c] * z;
            w[c] = z;
        }
    for (int m = common; m < r.n; ++m)
        for (int c = 0; c < count; ++c)
        {
            const float y = aA[c] * v[c] + p[c]->chainOne[m];
            p[c]->chainOne[m] = v[c] - aA[c] * y;
            v[c] = y;
        }
    for (int m = common; m < nB; ++m)
        for (int c = 0; c < count; ++c)
        {
            const float z = aB[c] * w[c] + p[c]->chainTwo[m];
            p[c]->chainTwo[m] = w[c] - aB[c] * z;
            w[c] = z;
        }
    for (int c = 0; c < count; ++c)
    {
        h[c] = p[c]->delayed;
        p[c]->delayed = v[c];
        if (nB == 0)
            w[c] = h[c];
    }
    for (int c = 0; c < count; ++c)
    {
        if (highPass)
        {
            const float y = bHP[c] * w[c] + p[c]->highPass;
            p[c]->highPass = -bHP[c] * w[c] - cHP[c] * y;
            w[c] = y;
        }
        p[c]->lastFeedback = w[c];
        x[c] = secondPass ? g[c] * r.mix2G + x[c] * r.mix2X + h[c] * r.mix2H
                          : g[c] * r.mixG + x[c] * r.mixX + h[c] * r.mixH;
    }
}

// The per-sample work runs as kernels, one build per instruction set (dsp/Kernels.h).

using Lanes = FloatLanes4;

forcedinline Lanes loadLanes (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

struct AnalogSettings
{
    const float* curve = nullptr;
    float makeUp = 1.0f, attack = 0.0f, release = 0.0f, thresholdDb = 0.0f, ratio = 1.0f, knee = 0.0f;
    float quietEnvelope = 0.0f;   // below it the compressor's reduction is 0
    float dc = 0.0f;
};

// Analog style 1..8 at the processing rate.
AnalogSettings analogSettingsFor (int style, double rate) noexcept
{
    AnalogSettings k;
    const auto& a = swirlAnalogTable[style - 1];
    k.curve = swirlShaperCurve (style - 1);
    k.makeUp = dbToGainOrSilence (a.makeUpDb);
    k.thresholdDb = a.thresholdDb;
    k.ratio = a.ratio;
    k.knee = a.kneeDb;
    k.quietEnvelope = dbToGain (a.thresholdDb - a.kneeDb / 2.0f);
    k.attack = (float) std::exp (-1.0 / (0.001 * rate));
    k.release = (float) std::exp (-1.0 / ((style == 7 ? 200.0 : 80.0) * 0.001 * rate));
    k.dc = (float) (1.0 - 31.415928 / rate);
    return k;
}

// The compressor's gain at an envelope value, branch-free so that loops over it vectorise. Decibels through base-2
// logarithms and powers, which cost far less than base 10; the fast forms hold the gain within 2e-5 dB of the
// library's (the logarithm's error, a float step of levels down to 2^-20 plus 2e-7, carried through the
// reduction's slope below 1). The envelope is 0 or normal here (denormals are flushed).
forcedinline float compressorGain (float envelope, const AnalogSettings& k) noexcept
{
    const float logLevel = 6.0205999f * log2Fast (envelope);
    float l = logLevel > -120.0f ? logLevel : -120.0f;
    l = envelope > 0.0f ? l : -120.0f;
    const float o = l - k.thresholdDb;
    const float above = o / k.ratio - o;
    const float inKnee = (1.0f / k.ratio - 1.0f) * (o + k.knee / 2.0f) * (o + k.knee / 2.0f)
                         / (2.0f * std::max (k.knee, 0.01f));
    float reduction = 2.0f * o < -k.knee ? 0.0f : inKnee;
    reduction = 2.0f * o > k.knee ? above : reduction;
    const float g = reduction <= -100.0f ? 0.0f : exp2Fast (reduction * 0.16609640f);
    // Below the knee's lower edge the reduction is 0.
    return envelope < k.quietEnvelope ? 1.0f : g;
}

// The curve at gain times x for count samples, as one sample of it reads: within one point p = (g x / 16 + 1/2) 1024,
// NaN to the bottom end, never to an index.
forcedinline float shapedSample (float gain, float x, const AnalogSettings& k) noexcept
{
    float p = (gain * x / 16.0f + 0.5f) * 1024.0f;
    p = p > 0.0f ? (p < 1024.0f ? p : 1024.0f) : 0.0f;
    const int i = std::min ((int) p, swirlShaperPoints - 2);
    const float t = p - (float) i;
    const float below = k.curve[i], next = k.curve[i + 1];
    return (below + (next - below) * t) * k.makeUp;
}

#if LUMVARA_KERNEL_TARGETS
// shapedSample eight samples at a time, the curve's points fetched by gathers (which GCC's default tuning never
// emits), with shapedSample's floats: the one fused step multiplies by 1/16, which is exact.
LUMVARA_TARGET_AVX2 void shapeGathered (const float* gain, const float* x, float* out, int count,
                                        const AnalogSettings& k) noexcept
{
    const __m256 sixteenth = _mm256_set1_ps (1.0f / 16.0f), half = _mm256_set1_ps (0.5f);
    const __m256 points = _mm256_set1_ps (1024.0f), zero = _mm256_setzero_ps(), makeUp = _mm256_set1_ps (k.makeUp);
    const __m256i last = _mm256_set1_epi32 (swirlShaperPoints - 2);
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        const __m256 gx = _mm256_mul_ps (_mm256_loadu_ps (gain + j), _mm256_loadu_ps (x + j));
        __m256 p = _mm256_mul_ps (_mm256_fmadd_ps (gx, sixteenth, half), points);
        // max takes its second operand where p is NaN, as the scalar select does.
        p = _mm256_min_ps (_mm256_max_ps (p, zero), points);
        const __m256i i = _mm256_min_epi32 (_mm256_cvttps_epi32 (p), last);
        const __m256 t = _mm256_sub_ps (p, _mm256_cvtepi32_ps (i));
        const __m256 below = _mm256_i32gather_ps (k.curve, i, 4), next = _mm256_i32gather_ps (k.curve + 1, i, 4);
        const __m256 lerp = _mm256_add_ps (below, _mm256_mul_ps (_mm256_sub_ps (next, below), t));
        _mm256_storeu_ps (out + j, _mm256_mul_ps (lerp, makeUp));
    }
    for (; j < count; ++j)
        out[j] = shapedSample (gain[j], x[j], k);
}
#endif

// The analog stage's envelope follower, both channels side by side in the lanes of one register: left, right, left,
// right. Its steps are the one serial part of the compressor.
struct EnvelopeFollower
{
    explicit EnvelopeFollower (const SwirlEffect::AnalogState& a, const AnalogSettings& k) noexcept
        : e { a.envelope[0], a.envelope[1], a.envelope[0], a.envelope[1] },
          // The steps' weights are picked ready-made, which keeps their subtraction off the envelope's loop.
          attack (Lanes {} + (1.0f - k.attack)),
          release (Lanes {} + (1.0f - k.release))
    {
    }
    forcedinline void operator() (float left, float right, float& envelopeLeft, float& envelopeRight) noexcept
    {
        const Lanes in { left, right, left, right };
        const Lanes level = in < 0.0f ? -in : in;
        const Lanes weight = level > e ? attack : release;
        e += (level - e) * weight;
        envelopeLeft = e[0];
        envelopeRight = e[1];
    }
    void storeInto (SwirlEffect::AnalogState& a) const noexcept
    {
        a.envelope[0] = e[0];
        a.envelope[1] = e[1];
    }
    Lanes e;
    const Lanes attack, release;
};

// The envelopes of count samples of both channels into envelope.
template <int capacity>
forcedinline void analogEnvelopes (SwirlEffect::AnalogState& a, const float (&x)[2][capacity],
                                   float (&envelope)[2][capacity], int count, const AnalogSettings& k) noexcept
{
    EnvelopeFollower follower (a, k);
    for (int j = 0; j < count; ++j)
        follower (x[0][j], x[1][j], envelope[0][j], envelope[1][j]);
    follower.storeInto (a);
}

// The analog stage after its envelopes and before its DC blocker on `count` samples of both channels in place, in
// two sweeps, each independent per sample and so many samples to a register: the gains from the envelopes (given
// in gain, overwritten) and the shaper curve.
template <int capacity>
forcedinline void analogCurve (float (&gain)[2][capacity], float (&x)[2][capacity], int count,
                               const AnalogSettings& k) noexcept
{
    // The gentler styles' knees mostly lie above the level, where every gain is 1.
    bool loud = false;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < count; ++j)
            loud |= ! (gain[c][j] < k.quietEnvelope);
    if (loud)
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < count; ++j)
                gain[c][j] = compressorGain (gain[c][j], k);
    else
        for (int c = 0; c < 2; ++c)
            std::fill (gain[c], gain[c] + count, 1.0f);

#if LUMVARA_KERNEL_TARGETS
    if (activeKernel() != Kernel::baseline)
    {
        for (int c = 0; c < 2; ++c)
            shapeGathered (gain[c], x[c], x[c], count, k);
        return;
    }
#endif
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < count; ++j)
            x[c][j] = shapedSample (gain[c][j], x[c][j], k);
}

// The analog stage's DC blocker, both channels in the lanes of one register (left, right, left, right).
struct StereoDcBlocker
{
    explicit StereoDcBlocker (const SwirlEffect::AnalogState& a, const AnalogSettings& k) noexcept : dc (k.dc)
    {
        blocker.in = Lanes { a.lastShaped[0], a.lastShaped[1], a.lastShaped[0], a.lastShaped[1] };
        blocker.out = Lanes { a.lastOut[0], a.lastOut[1], a.lastOut[0], a.lastOut[1] };
    }
    forcedinline void operator() (float* lr) noexcept
    {
        const Lanes y = blocker.process (Lanes { lr[0], lr[1], lr[0], lr[1] }, dc);
        lr[0] = y[0];
        lr[1] = y[1];
    }
    void storeInto (SwirlEffect::AnalogState& a) const noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            a.lastShaped[c] = blocker.in[c];
            a.lastOut[c] = blocker.out[c];
        }
    }
    float dc;
    DcBlockerOf<Lanes> blocker;
};

// The whole analog stage on `count` samples of both channels in place.
template <int capacity>
forcedinline void analogStage (SwirlEffect::AnalogState& a, float (&x)[2][capacity], int count,
                               const AnalogSettings& k) noexcept
{
    float gain[2][capacity];
    analogEnvelopes (a, x, gain, count, k);
    analogCurve (gain, x, count, k);
    StereoDcBlocker blocker (a, k);
    for (int j = 0; j < count; ++j)
    {
        float lr[2] = { x[0][j], x[1][j] };
        blocker (lr);
        x[0][j] = lr[0];
        x[1][j] = lr[1];
    }
    blocker.storeInto (a);
}

// The ramp's next count values, as getNextValue gives them one by one.
template <typename Ramp>
forcedinline void rampInto (Ramp& ramp, float* out, int count) noexcept
{
    if (! ramp.isSmoothing())
    {
        std::fill (out, out + count, ramp.getTargetValue());
        return;
    }
    for (int j = 0; j < count; ++j)
        out[j] = ramp.getNextValue();
}

// runPasses<2> with the four all-pass chains (chain one and two of each channel) in the lanes of one register.
// Where one chain is longer than the other, the shorter one's lanes run on through stage slots it never reads.
//
// The stages go in blocks of eight, the rest of a chain in one shorter block. Stage j of a block gives y_j = a^j v + c_j, where c_j = a c_(j-1) + s_j
// gathers the block's memories s_j from the last sample and waits for nothing of this one; so the chain's value
// passes one product and one sum per block. The sums c_j go by pairs (c_4 = a^2 c_2 + a s_3 + s_4 and so on), which
// shortens the way from one sample's memories to the next sample's block output, a loop of its own. The loop's estimate of chain two is folded the same way, four memories a block.
// Against the stage-by-stage form of phaserPass the results move by float rounding only (the Swirl tests bound
// it); every instruction-set build gives the same floats.
// The eight-lane helpers are inlined into the kernels; the note on their ABI in the default build says nothing here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes8 = FloatLanes8;

template <int width>
struct LanesOf;
template <>
struct LanesOf<4>
{
    using type = Lanes;
};
template <>
struct LanesOf<8>
{
    using type = Lanes8;
};

// The carried one-value memories of a pass: lanes 0 and 1 left and right, 2 and 3 repeating them; at width 8 the
// upper four lanes hold a second pass the same way.
template <int width>
struct PassCarry
{
    using V = typename LanesOf<width>::type;
    V delayed {}, highPass {}, lastFeedback {};
};

// StereoPass with `width` lanes (4: one pass; 8: two passes, one in each half) over stage rows of `stride` floats.
template <int width, int stride>
struct StereoPassOf
{
    using V = typename LanesOf<width>::type;
    using Carry = PassCarry<width>;

    // What stays fixed between control updates, worked out once for the samples they cover. At width 8 the upper
    // half takes the second pass's weights.
    forcedinline StereoPassOf (const SwirlEffect::PhaserCoefficients* k, const SwirlEffect::SecondChain& chain,
                               const PhaserStyle& r, const float* fb, bool secondPass) noexcept
        : nB (juce::jlimit (0, 24, chain.stages)),
          nA (juce::jlimit (0, 24, r.n)),
          highPass (r.hp > 0.0f),
          delayed (chain.delayed),
          solved (! chain.delayed && nB > 0)
    {
        const float aOf[4] = { k[0].aA, k[1].aA, k[0].aB, k[1].aB };
        a = spread (aOf);
        a2 = a * a;
        a3 = a2 * a;
        a4 = a2 * a2;
        a5 = a4 * a;
        a6 = a4 * a2;
        a7 = a4 * a3;
        a8 = a4 * a4;
        const V powers[8] = { a, a2, a3, a4, a5, a6, a7, a8 };
        std::copy (std::begin (powers), std::end (powers), power);
        const bool upperSecond = width == 8 || secondPass;
        for (int i = 0; i < width; ++i)
        {
            const bool second = i < 4 ? secondPass : upperSecond;
            mixG[i] = second ? r.mix2G : r.mixG;
            mixX[i] = second ? r.mix2X : r.mixX;
            mixH[i] = second ? r.mix2H : r.mixH;
        }
        const float f[2] = { fb[0] * r.fbScale, fb[1] * r.fbScale };
        const float bHP[2] = { k[0].bHP, k[1].bHP }, cHP[2] = { k[0].cHP, k[1].cHP };
        bHPs = pair (bHP);
        cHPs = pair (cHP);
        fs = pair (f);
        if (solved)
        {
            // Chain two's gain aB^nB, as the estimate's powers build it; it waits for no sample.
            V gain = V {} + 1.0f;
            int m = 0;
            for (; m + 3 < nB; m += 4)
                gain = a4 * gain;
            for (; m < nB; ++m)
                gain = a * gain;
            V e = upperPair (gain);
            if (highPass)
                e = bHPs * e;
            // The divisor waits for nothing of the sample; its reciprocal keeps the division off the loop's path.
            reciprocals = 1.0f / (1.0f - fs * e);
        }
        common = std::min (nA, nB);
        end = std::max (nA, nB);
    }

    // One sample: x holds left and right (and at width 8 then the second pass's left and right), in place.
    forcedinline void operator() (float* rows, Carry& q, float* x) const noexcept
    {
        // The per-channel steps run on lanes 0 and 1 (the next two repeat them), so that both channels take the
        // very same instructions and a mono buffer's result is the left channel's bit for bit.
        const V xs = pairs (x);
        V g;
        if (solved)
        {
            // Chain two's memories weighted by the powers of aB that carry them to its output.
            V sum {};
            int m = 0;
            for (; m + 3 < nB; m += 4)
            {
                const V s1 = load (rows, m), s2 = load (rows, m + 1);
                const V s3 = load (rows, m + 2), s4 = load (rows, m + 3);
                sum = a4 * sum + ((a3 * s1 + a2 * s2) + (a * s3 + s4));
            }
            for (; m < nB; ++m)
                sum = a * sum + load (rows, m);
            V s = upperPair (sum);
            if (highPass)
                s = bHPs * s + q.highPass;
            g = (xs + fs * s) * reciprocals;
        }
        else
        {
            V s = delayed ? q.lastFeedback : q.delayed;
            if (! delayed && highPass)
                s = bHPs * s + q.highPass;
            g = xs + fs * s;
        }

        // The longer chain runs in blocks from stage 0 and the shorter one's output is taken from inside its
        // block, which keeps the loop's path to one product and sum per block of the longer chain.
        V lanes = g, shared = g;
        run (rows, end, lanes, shared);
        const V one = nA > common ? lanes : shared;
        const V two = nB > common ? lanes : shared;
        const V h = q.delayed;
        q.delayed = lowerPair (one);
        V w = nB == 0 ? h : upperPair (two);
        if (highPass)
        {
            const V y = bHPs * w + q.highPass;
            q.highPass = -bHPs * w - cHPs * y;
            w = y;
        }
        q.lastFeedback = w;
        unpairs (g * mixG + xs * mixX + h * mixH, x);
    }

    // Stages 0 .. to - 1 on the value in lanes; shared takes the value after the first `common` stages.
    forcedinline void run (float* rows, int to, V& lanes, V& shared) const noexcept
    {
        int m = 0;
        for (; m + 7 < to; m += 8)
            block8 (rows, m, lanes, shared);
        // The rest in one block: the value then passes one product and sum per stretch of up to eight.
        switch (to - m)
        {
            case 7: block<7> (rows, m, lanes, shared); break;
            case 6: block<6> (rows, m, lanes, shared); break;
            case 5: block<5> (rows, m, lanes, shared); break;
            case 4: block<4> (rows, m, lanes, shared); break;
            case 3: block<3> (rows, m, lanes, shared); break;
            case 2: block<2> (rows, m, lanes, shared); break;
            case 1: block<1> (rows, m, lanes, shared); break;
            default: break;
        }
    }

    // shared = y[common - m - 1] where the shorter chain ends inside the block of stages m .. m + n - 1 (or at its
    // end); off the loop's path. A switch rather than an index: y stays in registers instead of going through the
    // stack every sample.
    template <int n>
    forcedinline void capture (int m, const V (&y)[n], V& shared) const noexcept
    {
        switch (common - m - 1)
        {
            case 0: shared = y[0]; break;
            case 1: if constexpr (n > 1) shared = y[1]; break;
            case 2: if constexpr (n > 2) shared = y[2]; break;
            case 3: if constexpr (n > 3) shared = y[3]; break;
            case 4: if constexpr (n > 4) shared = y[4]; break;
            case 5: if constexpr (n > 5) shared = y[5]; break;
            case 6: if constexpr (n > 6) shared = y[6]; break;
            case 7: if constexpr (n > 7) shared = y[7]; break;
            default: break;
        }
    }

    static forcedinline V load (const float* rows, int m) noexcept
    {
        V v;
        std::memcpy (&v, rows + m * stride, sizeof v);
        return v;
    }

    static forcedinline void store (float* rows, int m, V value) noexcept
    {
        std::memcpy (rows + m * stride, &value, sizeof value);
    }

    // Stages m .. m + n - 1 on the value in lanes.
    template <int n>
    forcedinline void block (float* rows, int m, V& lanes, V& shared) const noexcept
    {
        V sj[n], c[n];
        for (int j = 0; j < n; ++j)
            sj[j] = load (rows, m + j);
        c[0] = sj[0];
        for (int j = 1; j < n; ++j)
            c[j] = (j & 1) != 0 && j > 1 ? power[1] * c[j - 2] + (a * sj[j - 1] + sj[j]) : a * c[j - 1] + sj[j];
        V y[n];
        for (int j = 0; j < n; ++j)
            y[j] = power[j] * lanes + c[j];
        store (rows, m, lanes - a * y[0]);
        for (int j = 1; j < n; ++j)
            store (rows, m + j, y[j - 1] - a * y[j]);
        capture (m, y, shared);
        lanes = y[n - 1];
    }

    // Eight stages, their sums by pairs and then by fours.
    forcedinline void block8 (float* rows, int m, V& lanes, V& shared) const noexcept
    {
        V sj[8];
        for (int j = 0; j < 8; ++j)
            sj[j] = load (rows, m + j);
        const V t34 = a * sj[2] + sj[3], t56 = a * sj[4] + sj[5], t78 = a * sj[6] + sj[7];
        const V c2 = a * sj[0] + sj[1], c3 = a * c2 + sj[2], c4 = a2 * c2 + t34, c5 = a * c4 + sj[4];
        const V c6 = a2 * c4 + t56, c7 = a * c6 + sj[6], c8 = a4 * c4 + (a2 * t56 + t78);
        const V y[8] = { a * lanes + sj[0], a2 * lanes + c2, a3 * lanes + c3, a4 * lanes + c4,
                         a5 * lanes + c5, a6 * lanes + c6, a7 * lanes + c7, a8 * lanes + c8 };
        store (rows, m, lanes - a * y[0]);
        for (int j = 1; j < 8; ++j)
            store (rows, m + j, y[j - 1] - a * y[j]);
        capture (m, y, shared);
        lanes = y[7];
    }

    // Four values repeated to every group of four lanes.
    static forcedinline V spread (const float* v) noexcept
    {
        V out;
        for (int i = 0; i < width; ++i)
            out[i] = v[i % 4];
        return out;
    }
    static forcedinline V pair (const float* v) noexcept
    {
        const float four[4] = { v[0], v[1], v[0], v[1] };
        return spread (four);
    }
    // x's pairs, one to each group of four lanes.
    static forcedinline V pairs (const float* x) noexcept
    {
        if constexpr (width == 8)
            return V { x[0], x[1], x[0], x[1], x[2], x[3], x[2], x[3] };
        else
            return V { x[0], x[1], x[0], x[1] };
    }
    static forcedinline void unpairs (V v, float* out) noexcept
    {
        out[0] = v[0];
        out[1] = v[1];
        if constexpr (width == 8)
        {
            out[2] = v[4];
            out[3] = v[5];
        }
    }
    static forcedinline V lowerPair (V v) noexcept
    {
        if constexpr (width == 8)
            return V { v[0], v[1], v[0], v[1], v[4], v[5], v[4], v[5] };
        else
            return V { v[0], v[1], v[0], v[1] };
    }
    static forcedinline V upperPair (V v) noexcept
    {
        if constexpr (width == 8)
            return V { v[2], v[3], v[2], v[3], v[6], v[7], v[6], v[7] };
        else
            return V { v[2], v[3], v[2], v[3] };
    }

    int nB, nA, common = 0, end = 0;
    bool highPass, delayed, solved;
    V a {}, a2 {}, a3 {}, a4 {}, a5 {}, a6 {}, a7 {}, a8 {};
    V power[8] {};   // a .. a8
    V mixG {}, mixX {}, mixH {};
    V bHPs {}, cHPs {}, fs {}, reciprocals = V {} + 1.0f;
};

// One pass over the stage rows of a StereoPassState.
struct StereoPass : StereoPassOf<4, 4>
{
    using StereoPassOf<4, 4>::StereoPassOf;
    using StereoPassOf<4, 4>::operator();

    static Carry carryOf (const SwirlEffect::StereoPassState& p) noexcept
    {
        return { pair (p.delayed), pair (p.highPass), pair (p.lastFeedback) };
    }
    static void storeCarry (const Carry& q, SwirlEffect::StereoPassState& p) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            p.delayed[c] = q.delayed[c];
            p.highPass[c] = q.highPass[c];
            p.lastFeedback[c] = q.lastFeedback[c];
        }
    }
    forcedinline void operator() (SwirlEffect::StereoPassState& p, Carry& q, float* x) const noexcept
    {
        (*this) (&p.stages[0][0], q, x);
    }
    forcedinline void operator() (SwirlEffect::StereoPassState& p, float* x) const noexcept
    {
        Carry q = carryOf (p);
        (*this) (p, q, x);
        storeCarry (q, p);
    }
};

forcedinline PassCarry<4> lowerCarry (const PassCarry<8>& q) noexcept
{
    const auto low = [] (Lanes8 v) { return Lanes { v[0], v[1], v[2], v[3] }; };
    return { low (q.delayed), low (q.highPass), low (q.lastFeedback) };
}

forcedinline PassCarry<4> upperCarry (const PassCarry<8>& q) noexcept
{
    const auto high = [] (Lanes8 v) { return Lanes { v[4], v[5], v[6], v[7] }; };
    return { high (q.delayed), high (q.highPass), high (q.lastFeedback) };
}

forcedinline PassCarry<8> joinCarry (const PassCarry<4>& lower, const PassCarry<4>& upper) noexcept
{
    PassCarry<8> q;
    for (int i = 0; i < 4; ++i)
    {
        q.delayed[i] = lower.delayed[i];
        q.delayed[4 + i] = upper.delayed[i];
        q.highPass[i] = lower.highPass[i];
        q.highPass[4 + i] = upper.highPass[i];
        q.lastFeedback[i] = lower.lastFeedback[i];
        q.lastFeedback[4 + i] = upper.lastFeedback[i];
    }
    return q;
}

// The memories of both passes (width 8) or of pass one alone (width 4).
template <int width>
PassCarry<width> carryOf (const SwirlEffect::PassRows& p) noexcept
{
    PassCarry<width> q;
    std::memcpy (&q.delayed, p.delayed, sizeof q.delayed);
    std::memcpy (&q.highPass, p.highPass, sizeof q.highPass);
    std::memcpy (&q.lastFeedback, p.lastFeedback, sizeof q.lastFeedback);
    return q;
}

template <int width>
void storeCarry (const PassCarry<width>& q, SwirlEffect::PassRows& p) noexcept
{
    std::memcpy (p.delayed, &q.delayed, sizeof q.delayed);
    std::memcpy (p.highPass, &q.highPass, sizeof q.highPass);
    std::memcpy (p.lastFeedback, &q.lastFeedback, sizeof q.lastFeedback);
}

#pragma GCC diagnostic pop

// StereoPass for one sample: runPasses<2> with the four all-pass chains (chain one and two of each channel) in the
// lanes of one register.
forcedinline void runStereoPass (SwirlEffect::StereoPassState& p, const SwirlEffect::PhaserCoefficients* k,
                                 const SwirlEffect::SecondChain& chain, const PhaserStyle& r, float* x,
                                 const float* fb, bool secondPass) noexcept
{
    StereoPass (k, chain, r, fb, secondPass) (p, x);
}
} // namespace

void SwirlEffect::analogStage (AnalogState& state, float* left, float* right, int count, int style,
                               double rate) noexcept
{
    runKernel ([&, left, right, count, style, rate] () {
        const auto k = analogSettingsFor (juce::jlimit (1, 8, style), rate);
        constexpr int stretch = 64;
        for (int base = 0; base < count; base += stretch)
        {
            const int n = std::min (stretch, count - base);
            float x[2][stretch];
            std::copy (left + base, left + base + n, x[0]);
            std::copy (right + base, right + base + n, x[1]);
            lumvar::analogStage (state, x, n, k);
            std::copy (x[0], x[0] + n, left + base);
            std::copy (x[1], x[1] + n, right + base);
        }
    });
}

void SwirlEffect::stereoPhaserPass (StereoPassState& p, const PhaserCoefficients* k, const SecondChain& chain,
                                    int style, float* x, const float* fb, bool secondPass) noexcept
{
    runKernel ([&, k, style, x, fb, secondPass] () {
        runStereoPass (p, k, chain, phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, style)], x, fb, secondPass);
    });
}

float SwirlEffect::phaserPass (PhaserPassState& p, const PhaserCoefficients& k, const SecondChain& chain, int style,
                               float x, float fb, bool secondPass) noexcept
{
    PhaserPassState* const states[1] = { &p };
    const PhaserCoefficients* const coefficientsOf[1] = { &k };
    runPasses<1> (states, coefficientsOf, chain, phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, style)], &x,
                  &fb, secondPass);
    return x;
}

float SwirlModel::responseCurve (int style, float centreHz, float resonanceKnob, float atHz)
{
    constexpr double rate = 96000.0;
    const auto& r = phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, style)];
    using C = std::complex<double>;
    const C zInv = std::polar (1.0, -2.0 * pi * (double) atHz / rate);
    const auto allpass = [&] (double hz, int stages)
    {
        const double a = (double) SwirlEffect::allpassCoefficient (hz, rate);
        return std::pow ((a + zInv) / (1.0 + a * zInv), stages);
    };
    const C chainOne = allpass ((double) centreHz * r.ratioA, r.n) * zInv;
    C path = r.nB > 0 ? allpass ((double) centreHz * r.ratioB, r.nB) : chainOne;
    if (r.hp > 0.0f)
    {
        const double t = std::tan (pi * juce::jlimit (1.0, 0.45 * rate, (double) centreHz * r.hp) / rate);
        const double b = (double) (float) (1.0 / (t + 1.0)), c = (double) (float) ((t - 1.0) / (t + 1.0));
        path *= b * (1.0 - zInv) / (1.0 + c * zInv);
    }
    if (r.fbDelayed != 0)
        path *= zInv;
    path *= (double) r.fbScale;

    const float resDb = SwirlEffect::resonanceDb (resonanceKnob);
    const double fb = SwirlEffect::feedbackAmount (r, resDb);
    const C loop = 1.0 - fb * path;
    C t = ((double) r.mixG + (double) r.mixH * chainOne) / loop + (double) r.mixX;
    if (r.passes == 1)
        t *= ((double) r.mix2G + (double) r.mix2H * chainOne) / loop + (double) r.mix2X;
    t *= (double) SwirlEffect::wetGain (r, resDb);
    return (float) (20.0 * std::log10 (std::abs (t) + 0.000000001));
}

double SwirlEffect::getTailSeconds() const
{
    const auto& r = phaserStyleTable[juce::jlimit (0, numSwirlStyles - 1, (int) params.value (P::style))];
    const float depth = params::unit01 (params.value (P::depth));
    const float hz = frequencyHz (params.value (P::frequency));
    // The sweep's lowest reach on either channel, and the modulation's strongest resonance.
    const float down = std::abs (params.value (P::freqMod)) * depth * frequencyFactor (hz)
                       + std::max (0.0f, -params.value (P::lrOffset)) + std::abs (params.value (P::resOfsMod)) * depth;
    const float resDb = resonanceDb (params.value (P::resonance)) + std::abs (params.value (P::resMod)) * depth;
    const double gain = (double) feedbackAmount (r, resDb) * (double) std::abs (r.fbScale);
    // A first-order all-pass delays its corner frequency f by 1 / (2 pi f) seconds, where the resonances ring.
    const auto delay = [&] (int stages, float ratio)
    {
        const double corner = std::max (2.0, (double) hz * (double) ratio * std::exp2 (-(double) down));
        return stages / (2.0 * pi * corner);
    };
    const double chainOne = delay (r.n, r.ratioA);
    const double pass = (r.nB > 0 ? delay (r.nB, r.ratioB) : chainOne) + 1.0 / rate;
    return feedbackTailSeconds (pass, gain) + chainOne;
}

void SwirlEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Swirl", allRows());
}

SwirlEffect::SwirlEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempoProvider)
    : params (engine, prefix, allRows()), tempo (tempoProvider), indicator (slotDisplayValue (engine, prefix, 0))
{
}

SwirlEffect::~SwirlEffect() = default;

void SwirlEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    const bool doubled = newSampleRate < 70000.0;
    rate = doubled ? 2.0 * newSampleRate : newSampleRate;
    preparedBlock = juce::jmax (1, maxBlock);
    oversampler.prepare (doubled, preparedBlock);
    latency = juce::roundToInt (oversampler.getLatencyInSamples());
    const int shortRamp = (int) std::floor (0.02 * rate);
    for (auto* ramp : { &inputGain, &outputGain, &mix, &resonance })
        ramp->reset (shortRamp);
    frequency.reset ((int) std::floor (0.03 * rate));
    prepared = true;
    reset();
}

void SwirlEffect::reset()
{
    phase = 0.0;
    memo = {};
    passes = {};
    coefficients = {};
    feedback = {};
    wet = {};
    analog = {};
    oversampler.reset();
    stepLevel = stepValue = stepTarget = 0.0f;
    armed = true;
    stepCount = 0;
    inputGain.setCurrentAndTargetValue (clampedGain (params.value (P::input)));
    outputGain.setCurrentAndTargetValue (clampedGain (params.value (P::output)));
    mix.setCurrentAndTargetValue (params::unit01 (params.value (P::mix)));
    frequency.setCurrentAndTargetValue (std::log2 (frequencyHz (params.value (P::frequency))));
    resonance.setCurrentAndTargetValue (resonanceDb (params.value (P::resonance)));
}

struct SwirlEffect::Block
{
    int style = 0;
    const PhaserStyle* row = nullptr;
    SecondChain chain;
    int shape = 0;
    float points[numCustomPoints] {};
    double speed = 0.0;
    float freqMod = 0.0f, lrOffset = 0.0f, resMod = 0.0f, depth = 0.0f, offsetMod = 0.0f;
    bool lrReverse = false, resModRev = false, resOfsRev = false;

    bool step = false;
    float threshold = 0.0f, rearm = 0.0f, detector = 0.0f, glide = 0.0f;

    int analog = 0;
    AnalogSettings analogSettings;
};

void SwirlEffect::controlUpdate (const Block& b, float log2Hz, float resDb, bool publish)
{
    // The powers, logarithms and tangents are pure; most updates repeat the last one's inputs (a settled
    // frequency, a still resonance, both channels alike), so those results are kept and reused.
    auto& m = memo;
    if (log2Hz != m.log2Hz || b.lrOffset != m.lrOffset)
    {
        m.log2Hz = log2Hz;
        m.lrOffset = b.lrOffset;
        m.hz = std::exp2 (log2Hz);
        m.kL = frequencyFactor (m.hz);
        m.kR = frequencyFactor (m.hz * std::exp2 (b.lrOffset));
    }
    const float hz = m.hz, kL = m.kL, kR = m.kR;
    const float u = b.step ? stepValue : shapeValue (b.shape, phase, b.points);
    const float uR = b.lrReverse ? 1.0f - u : u;
    const float offL = u * b.freqMod * b.depth * kL;
    const float offR = b.lrOffset + uR * b.freqMod * b.depth * kR;
    if (publish && indicator != nullptr)
        indicator->store (offL, std::memory_order_relaxed);

    const float source[2] = { u, uR };
    const float k[2] = { kL, kR };
    const float offsets[2] = { offL, offR };
    const auto& r = *b.row;
    float lastFc = 0.0f, lastOfs = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const float fc = hz * std::exp2 (offsets[c]);
        const float uo = b.resOfsRev ? 1.0f - source[c] : source[c];
        const float ofs = k[c] * b.depth * uo * b.offsetMod;
        auto& co = coefficients[(size_t) c];
        if (c == 1 && fc == lastFc && ofs == lastOfs)
        {
            co = coefficients[0];
        }
        else
        {
            // The three tangents in the lanes of one register; exp2 of 0 is exactly 1.
            const float hzOf[4] = { fc * r.ratioA, fc * b.chain.ratio * (ofs == 0.0f ? 1.0f : std::exp2 (ofs)),
                                    fc * r.hp, 0.0f };
            constexpr float lowest[4] = { 2.0f, 2.0f, 1.0f, 1.0f };
            float t[4];
            warpedTangents (hzOf, lowest, (float) rate, t);
            co.aA = (t[0] - 1.0f) / (t[0] + 1.0f);
            if (b.chain.stages > 0)
                co.aB = (t[1] - 1.0f) / (t[1] + 1.0f);
            if (r.hp > 0.0f)
            {
                co.bHP = 1.0f / (t[2] + 1.0f);
                co.cHP = (t[2] - 1.0f) / (t[2] + 1.0f);
            }
        }
        lastFc = fc;
        lastOfs = ofs;

        const float ur = b.resModRev ? 1.0f - source[c] : source[c];
        const float rc = resDb + ur * b.depth * b.resMod;
        if (rc != m.resonance[c] || m.row != b.row)
        {
            m.resonance[c] = rc;
            m.feedback[c] = feedbackAmount (r, rc);
            m.wet[c] = wetGain (r, rc);
        }
        feedback[(size_t) c] = m.feedback[c];
        wet[(size_t) c] = m.wet[c];
    }
    m.row = b.row;
}

void SwirlEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (n == 0 || channels == 0 || ! prepared)
        return;

    Block b;
    b.style = params.truncatedChoice (P::style);
    b.row = &phaserStyleTable[b.style];
    b.analog = params.truncatedChoice (P::analog);
    if (b.analog > 0)
        b.analogSettings = analogSettingsFor (b.analog, rate);

    inputGain.setTargetValue (clampedGain (params.value (P::input)));
    outputGain.setTargetValue (clampedGain (params.value (P::output)));
    mix.setTargetValue (params::unit01 (params.value (P::mix)));
    frequency.setTargetValue (std::log2 (frequencyHz (params.value (P::frequency))));
    resonance.setTargetValue (resonanceDb (params.value (P::resonance)));

    b.shape = juce::jlimit (0, 7, (int) params.value (P::shape));
    if (b.shape == 7)
        for (int i = 0; i < numCustomPoints; ++i)
            b.points[i] = params.value ((P) ((int) P::c0 + i));
    const int division = params.truncatedChoice (P::division);
    const double beats = swirlDivisionBeats[division];
    if (params.on (P::sync))
    {
        b.speed = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0) / 60.0 / beats;
        if (tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed))
            phase = tempo.ppq.load (std::memory_order_relaxed) / beats;
    }
    else
    {
        b.speed = rateHz (params.value (P::rate));
    }
    b.freqMod = params.value (P::freqMod);
    b.lrOffset = params.value (P::lrOffset);
    b.lrReverse = params.on (P::lrReverse);
    b.resMod = params.value (P::resMod);
    b.resModRev = params.on (P::resModRev);
    b.resOfsRev = params.on (P::resOfsRev);
    b.depth = params::unit01 (params.value (P::depth));
    const float resOfsMod = params.value (P::resOfsMod);
    b.offsetMod = b.freqMod * resOfsMod < 0.0f ? resOfsMod : 0.0f;

    b.chain = { b.row->nB, b.row->ratioB, b.row->fbDelayed != 0 };
    if (b.row->nB == 0 && b.offsetMod != 0.0f)
        b.chain = { b.row->n, b.row->ratioA, true };

    b.step = params.value (P::source) > 0.5f;
    if (b.step)
    {
        b.threshold = std::pow (10.0f, params.value (P::stepThreshold) / 10.0f);
        b.rearm = std::pow (10.0f, -0.15f) * b.threshold;
        b.detector = (float) std::exp (-1.0 / (0.01 * rate));
        b.glide = (float) (1.0 - std::exp (-1.0 / (std::max ((double) params.value (P::stepGlide), 1.0) * 0.001 * rate)));
    }

    for (int start = 0; start < n; start += preparedBlock)
        processChunk (buffer, start, juce::jmin (preparedBlock, n - start), channels, b, start == 0);

    phase -= std::floor (phase);
}

void SwirlEffect::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int channels, const Block& b,
                                bool first)
{
    float* io[2] = { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };
    oversampler.processUp (io, channels, n);
    runSamples (oversampler.upsampled (0), oversampler.upsampled (channels - 1), n * oversampler.factor(), channels, b,
                first);
    oversampler.processDown (io, channels, n);
}

// Inlined into the kernel's loop, so that its arithmetic is the loop's.
forcedinline void SwirlEffect::stepOnce (const Block& b, float left, float right, float keep) noexcept
{
    const float l2 = left * left, r2 = right * right;
    stepLevel += (std::max (l2, r2) - stepLevel) * keep;
    if (armed && stepLevel > b.threshold)
    {
        armed = false;
        stepTarget = stepValues[stepCount % numStepValues];
        ++stepCount;
    }
    else if (! armed && stepLevel < b.rearm)
    {
        armed = true;
    }
    stepValue += (stepTarget - stepValue) * b.glide;
}

// The oversampler stays outside: it is JUCE's arithmetic step for step, which contraction into FMA would move.
void SwirlEffect::runSamples (float* left, float* right, int upN, int channels, const Block& b, bool first)
{
    runKernel ([&, left, right, upN, channels, first] () {
        const bool twoPasses = b.row->passes == 1;
        const double advance = b.speed / rate;
        const float stepKeep = 1.0f - b.detector;
        const auto& row = *b.row;

        // The input stage runs a stretch of samples ahead of the phaser: it waits for nothing of the phaser's loop, so
        // its long chain of arithmetic overlaps across samples instead of holding up each sample's loop. The ramps and
        // the final mix run as passes over the stretch too, leaving the loop only the phaser and its control updates.
        constexpr int stretch = 64;
        // The driven input and the analog stage's envelopes run one stretch ahead, the envelopes' serial steps in the
        // phaser's loop of the stretch before, where they overlap the phaser's; the DC blocker runs in the phaser's loop
        // of its own stretch.
        const bool analogOn = b.analog > 0;
        float drivenOf[2][2][stretch], envelopeOf[2][2][stretch];
        const auto drive = [&] (int from, int count, float (&d)[2][stretch])
        {
            float ig[stretch];
            rampInto (inputGain, ig, count);
            for (int j = 0; j < count; ++j)
            {
                d[0][j] = left[from + j] * ig[j];
                d[1][j] = right[from + j] * ig[j];
            }
        };
        drive (0, std::min (stretch, upN), drivenOf[0]);
        if (analogOn)
            analogEnvelopes (analog, drivenOf[0], envelopeOf[0], std::min (stretch, upN), b.analogSettings);
        for (int base = 0, current = 0; base < upN; base += stretch, current ^= 1)
        {
            const int count = std::min (stretch, upN - base);
            const int nextCount = std::clamp (upN - base - stretch, 0, stretch);
            float og[stretch], mx[stretch], log2Hz[stretch], resDb[stretch];
            rampInto (outputGain, og, count);
            rampInto (mix, mx, count);
            rampInto (frequency, log2Hz, count);
            rampInto (resonance, resDb, count);

            // The stretch's control updates come first: the step source and the phase run ahead over each stretch of
            // 16 between them (the update at its start reads them, the phaser within it reads neither), and the
            // updates' long chains of arithmetic then overlap the input stage's work instead of holding up the
            // phaser at the start of every 16.
            struct Control
            {
                std::array<PhaserCoefficients, 2> coefficients;
                std::array<float, 2> feedback, wet;
            };
            Control control[stretch / 16];
            for (int group = 0, g = 0; group < count; group += 16, ++g)
            {
                const int groupEnd = std::min (count, group + 16);
                const int start = base + group;
                jassert (start % 16 == 0);
                if (b.step)
                    stepOnce (b, left[start], right[start], stepKeep);
                controlUpdate (b, log2Hz[group], resDb[group], first && start == 0);
                control[g] = { coefficients, feedback, wet };
                // The phase's sums stay in a register: in the member, each would wait on a store and a load.
                double sum = phase;
                for (int j = group; j < groupEnd; ++j)
                    sum += advance;
                phase = sum;
                if (b.step)
                    for (int i = start + 1; i < base + groupEnd; ++i)
                        stepOnce (b, left[i], right[i], stepKeep);
            }

            auto& driven = drivenOf[current];
            auto& next = drivenOf[current ^ 1];
            auto& nextEnvelope = envelopeOf[current ^ 1];
            if (nextCount > 0)
                drive (base + stretch, nextCount, next);
            if (analogOn)
                analogCurve (envelopeOf[current], driven, count, b.analogSettings);
            StereoDcBlocker blocker (analog, b.analogSettings);
            // The next stretch's envelopes in this one's loop where it is as long (every stretch but a last, shorter one).
            const bool ahead = analogOn && nextCount == count;
            EnvelopeFollower follower (analog, b.analogSettings);

            float shaped[2][stretch];
            for (int group = 0, g = 0; group < count; group += 16, ++g)
            {
                const int groupEnd = std::min (count, group + 16);
                const auto& k = control[g];

                // The analog stage's part in the loop: none, the DC blocker, or that and the next envelopes.
                using Digital = std::integral_constant<int, 0>;
                using Blocked = std::integral_constant<int, 1>;
                using Ahead = std::integral_constant<int, 2>;
                const auto samplesWith = [&] (auto stage, int from, int to, auto&& pass) __attribute__ ((always_inline))
                {
                    for (int j = from; j < to; ++j)
                    {
                        if constexpr (decltype (stage)::value == 2)
                            follower (next[0][j], next[1][j], nextEnvelope[0][j], nextEnvelope[1][j]);
                        float y[2] = { driven[0][j], driven[1][j] };
                        if constexpr (decltype (stage)::value >= 1)
                            blocker (y);
                        pass (j, y);
                    }
                };
                const auto samples = [&] (int from, int to, auto&& pass) __attribute__ ((always_inline))
                {
                    if (ahead)
                        samplesWith (Ahead {}, from, to, pass);
                    else if (analogOn)
                        samplesWith (Blocked {}, from, to, pass);
                    else
                        samplesWith (Digital {}, from, to, pass);
                };
                if (twoPasses)
                {
                    // Both passes in the lanes of one register, the second a sample behind the first, which it takes
                    // from the sample before: the first sample of the stretch runs the first pass alone, its last
                    // one the second pass alone, so that both keep this stretch's coefficients.
                    const StereoPassOf<4, 8> leading (k.coefficients.data(), b.chain, row, k.feedback.data(), false);
                    const StereoPassOf<4, 8> trailing (k.coefficients.data(), b.chain, row, k.feedback.data(), true);
                    const StereoPassOf<8, 8> both (k.coefficients.data(), b.chain, row, k.feedback.data(), false);
                    PassCarry<8> q = carryOf<8> (passes);
                    float pending[2] {};
                    samples (group, group + 1,
                             [&] (int, float* y) __attribute__ ((always_inline))
                             {
                                 PassCarry<4> lower = lowerCarry (q);
                                 leading (&passes.stages[0][0], lower, y);
                                 q = joinCarry (lower, upperCarry (q));
                                 pending[0] = y[0];
                                 pending[1] = y[1];
                             });
                    samples (group + 1, groupEnd,
                             [&] (int j, float* y) __attribute__ ((always_inline))
                             {
                                 float x[4] = { y[0], y[1], pending[0], pending[1] };
                                 both (&passes.stages[0][0], q, x);
                                 pending[0] = x[0];
                                 pending[1] = x[1];
                                 shaped[0][j - 1] = x[2] * k.wet[0];
                                 shaped[1][j - 1] = x[3] * k.wet[1];
                             });
                    PassCarry<4> upper = upperCarry (q);
                    trailing (&passes.stages[0][4], upper, pending);
                    storeCarry (joinCarry (lowerCarry (q), upper), passes);
                    shaped[0][groupEnd - 1] = pending[0] * k.wet[0];
                    shaped[1][groupEnd - 1] = pending[1] * k.wet[1];
                }
                else
                {
                    const StereoPassOf<4, 8> one (k.coefficients.data(), b.chain, row, k.feedback.data(), false);
                    PassCarry<4> q = carryOf<4> (passes);
                    samples (group, groupEnd,
                             [&] (int j, float* y) __attribute__ ((always_inline))
                             {
                                 one (&passes.stages[0][0], q, y);
                                 shaped[0][j] = y[0] * k.wet[0];
                                 shaped[1][j] = y[1] * k.wet[1];
                             });
                    storeCarry (q, passes);
                }
            }
            if (analogOn)
                blocker.storeInto (analog);
            if (ahead)
                follower.storeInto (analog);
            else if (analogOn && nextCount > 0)
                analogEnvelopes (analog, next, nextEnvelope, nextCount, b.analogSettings);

            // A mono buffer's right pointer is its left one, so both lanes carry the same channel.
            for (int j = 0; j < count; ++j)
                left[base + j] = (shaped[0][j] * mx[j] + left[base + j] * (1.0f - mx[j])) * og[j];
            if (channels == 2)
                for (int j = 0; j < count; ++j)
                    right[base + j] = (shaped[1][j] * mx[j] + right[base + j] * (1.0f - mx[j])) * og[j];
        }
    });
}
} // namespace lumvar
