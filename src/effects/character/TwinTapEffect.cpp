#include "effects/character/TwinTapEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace lumvar
{
const juce::StringArray& TwinTapEffect::algorithmNames()
{
    static const juce::StringArray names { "Classic", "Parallel", "Reverb", "Series", "CrissCross", "Ping-Pong" };
    return names;
}

float TwinTapEffect::knobToMs (float v)
{
    static const float fullScale = std::pow (10.0f, 4.9042f) - 1.0f;
    return (std::pow (10.0f, 4.9042f * params::unit01 (v)) - 1.0f) * 8000.0f / fullScale;
}

float TwinTapEffect::vcoCurve (float v)
{
    struct Point { float x, y; };
    static constexpr std::array<Point, 8> points {{ { 0.0f, 0.0f },     { 0.1f, 0.0104f }, { 0.2f, 0.0208f },
                                                    { 0.327f, 0.0412f }, { 0.5f, 0.093f },  { 0.75f, 0.336f },
                                                    { 0.9f, 0.659f },   { 1.0f, 1.0f } }};
    const auto x = params::unit01 (v);
    size_t k = 1;
    while (k < points.size() - 1 && x > points[k].x)
        ++k;
    const auto& a = points[k - 1];
    const auto& b = points[k];
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

float TwinTapEffect::lowCutHz (float v) { return 0.1f * std::pow (10000.0f, params::unit01 (v)); }

juce::String TwinTapEffect::frequencyText (float hz)
{
    using namespace params;
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, hz < 10.0f ? 1 : 0) + " Hz";
}

namespace
{
using namespace params;

juce::String timeText (float v)
{
    const auto ms = TwinTapEffect::knobToMs (v);
    return decimals (ms, ms < 100.0f ? 1 : 0) + " ms";
}

// The knob shows 4 beats at full travel; the tap itself uses a slightly longer factor.
juce::String beatsText (float v) { return decimals (4.0f * v, 2) + " beats"; }
juce::String adjustText (float v) { return decimals (std::exp2 (-v), 3); }
juce::String inLevelText (float v) { return decimals (32.0f * unit01 (v) - 3.5f, 1) + " dB"; }
juce::String feedbackText (float v) { return decimals (125.0f * unit01 (v) * unit01 (v), 1) + " %"; }
juce::String outLevelText (float v) { return decimals (40.0f * unit01 (v) - 40.0f, 1) + " dB"; }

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
    if (v < 0.001f || v > 0.999f)
        return "Off";
    return TwinTapEffect::frequencyText (800.0f * std::pow (18.75f, unit01 (v)));
}

juce::String lowCutText (float v)
{
    if (v < 0.001f)
        return "Off";
    return TwinTapEffect::frequencyText (TwinTapEffect::lowCutHz (v));
}

juce::String panText (float v)
{
    const auto n = juce::roundToInt (120.0f * v - 60.0f);
    if (n < 0)
        return "L " + juce::String (-n);
    if (n > 0)
        return "R " + juce::String (n);
    return "C";
}

juce::String vcoText (float v) { return decimals (TwinTapEffect::vcoCurve (v), 2); }

Row knob (const char* id, const char* label, float defaultValue, ValueText text)
{
    return linear (id, label, 0.0f, 1.0f, 0.001f, defaultValue, text);
}

enum class P
{
    unitA, timeA, beatsA, unitB, timeB, beatsB, link, adjust, multiply, inLevel, autoGain, algorithm, fbA, fbB,
    outA, outB, depth, rate, freeze, rolloff, highCut, lowCut, panA, panB, phaseA, phaseB, vcoA, vcoB, shape,
    flipA, flipB, enabled, count
};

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
    choice ("algorithm", "Algorithm",       TwinTapEffect::algorithmNames(), 5),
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
static_assert (std::size (rows) == (size_t) P::count);

enum Algorithm { classic, parallel, reverb, series, crissCross, pingPong };

constexpr double pi = juce::MathConstants<double>::pi;

// The compander's curve x / (1 + (|x| / 2.85)^2.777)^(1 / 2.777).
constexpr float companderCeiling = 2.85f, companderKnee = 2.777f, companderInverseKnee = 0.36010084f;

/*  Its gain (1 + r^2.777)^-0.36 at r = |x| / 2.85 on a grid of 1/128 up to r = 16, read by four-point Lagrange
    interpolation worked in double: within 7e-8 of the exact gain, about what the float pow calls it replaces
    leave, at a fraction of their cost. Entry i holds r = (i - 1) / 128; the gain is even in r. Each interval keeps
    its cubic's power coefficients, so a read is three steps of Horner's rule. */
struct CompanderTable
{
    static constexpr int perUnit = 128;
    static constexpr float top = 16.0f;
    std::array<float, (size_t) (16 * perUnit + 4)> gain {};
    std::array<std::array<double, 4>, (size_t) (16 * perUnit)> cubic {};

    CompanderTable()
    {
        for (size_t i = 0; i < gain.size(); ++i)
        {
            const double r = std::abs (((double) i - 1.0) / perUnit);
            gain[i] = (float) std::pow (1.0 + std::pow (r, (double) companderKnee), -(double) companderInverseKnee);
        }
        // The Lagrange cubic through the nodes at -1, 0, 1 and 2, in powers of the fraction.
        for (size_t i = 0; i < cubic.size(); ++i)
        {
            const double v0 = gain[i], v1 = gain[i + 1], v2 = gain[i + 2], v3 = gain[i + 3];
            cubic[i] = { v1, -v0 / 3.0 - v1 / 2.0 + v2 - v3 / 6.0, v0 / 2.0 - v1 + v2 / 2.0,
                         (v3 - v0) / 6.0 + (v1 - v2) / 2.0 };
        }
    }

    double at (float r) const noexcept
    {
        const float p = r * (float) perUnit;
        const int i = (int) p;
        const double f = p - (float) i;
        const auto& c = cubic[(size_t) i];
        return c[0] + f * (c[1] + f * (c[2] + f * c[3]));
    }
};

const CompanderTable& companderTable()
{
    static const CompanderTable table;
    return table;
}

inline float compandWith (const CompanderTable& table, float x) noexcept
{
    const float r = std::abs (x) / companderCeiling;
    if (r < 0.001f)
        return x;
    if (r < CompanderTable::top)
        return (float) (x * table.at (r));
    return x / std::pow (1.0f + std::pow (r, companderKnee), companderInverseKnee);
}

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
constexpr float highCutAmounts[5] = { 0.853f, 0.7f, 0.575f, 0.294f, 0.0f };

double tangent (double corner, double rate) { return std::tan (pi * std::min (corner, 0.45 * rate) / rate); }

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
    const double alpha = std::sin (w) / (2.0 * q), cw = std::cos (w), a = std::pow (10.0, db / 40.0);
    const double n = 1.0 + alpha / a;
    s.b0 = (float) ((1.0 + alpha * a) / n);
    s.b1 = s.a1 = (float) (-2.0 * cw / n);
    s.b2 = (float) ((1.0 - alpha * a) / n);
    s.a2 = (float) ((1.0 - alpha / a) / n);
}

void ellipticSection (TapBiquad& s, double q, double r, double i, double corner, double rate)
{
    const double k = tangent (corner, rate), p = r * r + i * i, q2 = q * q, m = 1.0 - 2.0 * r * k + p * k * k;
    s.b0 = s.b2 = (float) ((q2 * k * k + 1.0) * p / q2 / m);
    s.b1 = (float) ((2.0 * q2 * k * k - 2.0) * p / q2 / m);
    s.a1 = (float) ((2.0 * p * k * k - 2.0) / m);
    s.a2 = (float) ((1.0 + 2.0 * r * k + p * k * k) / m);
}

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

void shelfFirstOrder (TapFirstOrder& s, double pole, double zero, double rate)
{
    const double g = 1.0 / tangent (pole, rate), l = tangent (zero, rate), h = g + 1.0;
    s.b0 = (float) ((1.0 / l + 1.0) / h);
    s.b1 = (float) ((1.0 - 1.0 / l) / h);
    s.a1 = (float) ((1.0 - g) / h);
}

float vcoWave (int shape, double phase)
{
    const auto p = (float) phase;
    switch (shape)
    {
        case 0:  return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case 1:  return p < 0.5f ? 1.0f : -1.0f;
        case 2:  return std::sin (juce::MathConstants<float>::twoPi * p);
        case 3:  return 2.0f * p - 1.0f;
        default: return 1.0f - 2.0f * p;
    }
}

float gainOrSilence (float db) { return dbToGainOrSilence (db); }
} // namespace

void TwinTapEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Twin Tap", rows);
}

std::array<float, 2> TwinTapEffect::panGains (float v)
{
    const double angle = (120.0 * params::unit01 (v) + 45.0 - 60.0) * pi / 180.0;
    return { (float) (std::max (std::cos (angle), 0.0) * 1.4142135), (float) (std::max (std::sin (angle), 0.0) * 1.4142135) };
}

std::array<float, 2> TwinTapEffect::highCutResponse (float v)
{
    const float c = 4.0f * juce::jlimit (0.0f, 1.0f, v);
    const int n = std::min ((int) c, 3);
    const float t = c - (float) n;
    return { highCutCorners[n] * std::pow (highCutCorners[n + 1] / highCutCorners[n], t),
             highCutAmounts[n] + (highCutAmounts[n + 1] - highCutAmounts[n]) * t };
}

float TwinTapEffect::compand (float x) noexcept { return compandWith (companderTable(), x); }

float TwinTapEffect::writeClip (float v) noexcept
{
    if (std::abs (v) < 0.66f)
        return juce::jlimit (-0.636f, 0.636f, v - 0.08f * v * v * v);
    return v < 0.0f ? -0.636f : 0.636f;
}

//==============================================================================
TapLine::Weights TapLine::weightsAt (float f) noexcept
{
    // Products of the distances from f + 3 to the nodes below (l) and above (r) each node.
    const float t = f + 3.0f;
    const float d0 = t, d1 = t - 1.0f, d2 = t - 2.0f, d3 = t - 3.0f, d4 = t - 4.0f, d5 = t - 5.0f, d6 = t - 6.0f,
                d7 = t - 7.0f;
    const float l1 = d0, l2 = l1 * d1, l3 = l2 * d2, l4 = l3 * d3, l5 = l4 * d4, l6 = l5 * d5, l7 = l6 * d6;
    const float r6 = d7, r5 = r6 * d6, r4 = r5 * d5, r3 = r4 * d4, r2 = r3 * d3, r1 = r2 * d2, r0 = r1 * d1;
    return {{ r0 * (-1.0f / 5040.0f), l1 * r1 * (1.0f / 720.0f), l2 * r2 * (-1.0f / 240.0f), l3 * r3 * (1.0f / 144.0f),
              l4 * r4 * (-1.0f / 144.0f), l5 * r5 * (1.0f / 240.0f), l6 * r6 * (-1.0f / 720.0f), l7 * (1.0f / 5040.0f) }};
}

[[gnu::always_inline]] inline float TapLine::readWith (const Weights& c, int i, int writeIndex) const noexcept
{
    // Node n sits at ring index start - n.
    const int start = (writeIndex - 1 - (i - 3)) & mask;
    float v[8];
    if (start >= 7)
    {
        const float* p = buffer.data() + start;
        for (int n = 0; n < 8; ++n)
            v[n] = p[-n];
    }
    else
    {
        for (int n = 0; n < 8; ++n)
            v[n] = buffer[(size_t) ((start - n) & mask)];
    }
    return v[0] * c[0] + v[1] * c[1] + v[2] * c[2] + v[3] * c[3] + v[4] * c[4] + v[5] * c[5] + v[6] * c[6] + v[7] * c[7];
}

float TapLine::readAt (float x, int writeIndex) const noexcept
{
    const int i = (int) x;
    const float f = x - (float) i;
    if (x >= 3.0f)
        return readWith (weightsAt (f), i, writeIndex);
    const auto at = [this, writeIndex] (int k) { return buffer[(size_t) ((writeIndex - 1 - k) & mask)]; };
    const float t = f + 1.0f;
    const float d0 = t, d1 = t - 1.0f, d2 = t - 2.0f, d3 = t - 3.0f;
    return at (i - 1) * (d1 * d2 * d3 / -6.0f) + at (i) * (d0 * d2 * d3 / 2.0f)
         + at (i + 1) * (d0 * d1 * d3 / -2.0f) + at (i + 2) * (d0 * d1 * d2 / 6.0f);
}

float TapLine::read (float x) const noexcept { return readAt (x, w); }

// Each age the search needs is worked out once.
[[gnu::always_inline]] inline float WarpTimeline::findInline (float target, int writeIndex, int mask, int limit) noexcept
{
    const int last = limit - 1;
    const auto age = [&] (int k) { return (double) k + total - stamps[(size_t) ((writeIndex - k) & mask)] - (double) target; };
    double a = 0.0, b = 0.0;
    bool knownA = false, knownB = false;
    if (hint < 1)
        hint = 1;
    else
    {
        hint = std::min (hint, last);
        while (hint > 1 && (a = age (hint)) > 0.0)
            --hint;
        knownA = hint > 1;   // the loop stopped on an age it worked out
    }
    while (hint < last)
    {
        b = age (hint + 1);
        knownB = true;
        if (b > 0.0)
            break;
        ++hint;
        a = b;
        knownA = true;
        knownB = false;
    }
    if (! knownA)
        a = age (hint);
    if (! knownB)
        b = age (hint + 1);
    if (b > a)
        return (float) hint + (float) juce::jlimit (0.0, 1.0, -a / (b - a));
    return (float) hint;
}

float WarpTimeline::find (float target, int writeIndex, int mask, int limit) noexcept
{
    return findInline (target, writeIndex, mask, limit);
}

//==============================================================================
void TwinTapEffect::ToneChain::clear() noexcept
{
    highPass.clear();
    lowPass.clear();
    shelf.clear();
    onePole.clear();
}

float TwinTapEffect::WriteChain::finish (float x, bool extraOn, bool eqOn) noexcept
{
    x = deEmphasis.process (compand (preEmphasis.process (x)));
    if (extraOn)
        x = extraLowPass.process (x);
    if (eqOn)
        x = eq2.process (eq1.process (x));
    return x;
}

void TwinTapEffect::WriteChain::clear() noexcept
{
    for (auto& s : elliptic)
        s.clear();
    preEmphasis.clear();
    deEmphasis.clear();
    extraLowPass.clear();
    eq1.clear();
    eq2.clear();
}

//==============================================================================
TwinTapEffect::TwinTapEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& t)
    : params (engine, prefix, rows), tempo (t)
{
    companderTable();   // built here, on the message thread
}

TwinTapEffect::~TwinTapEffect() = default;

int TwinTapEffect::multiplier() const { return juce::jlimit (0, 3, (int) params.value (P::multiply)); }

double TwinTapEffect::periodSeconds (bool inBeats, float timeKnob, float beatsKnob, float adjust, int multiply,
                                     double bpm) noexcept
{
    const double seconds = inBeats ? juce::jlimit (0.0f, 1.0f, beatsKnob) * 4.072 * 60.0 / std::max (bpm, 20.0)
                                   : knobToMs (timeKnob) * 0.001;
    return std::exp2 (-(double) juce::jlimit (0.0f, 1.0f, adjust)) * std::min (seconds, 8.0)
         * (double) (1 << juce::jlimit (0, 3, multiply));
}

float TwinTapEffect::loopGain (float knob) noexcept
{
    const float c = juce::jlimit (0.0f, 1.0f, knob);
    return 1.25f * c * c;
}

double TwinTapEffect::tapSeconds (int tap) const
{
    const bool useB = tap == 1 || params.on (P::link);
    return periodSeconds (params.on (useB ? P::unitB : P::unitA), params.value (useB ? P::timeB : P::timeA),
                          params.value (useB ? P::beatsB : P::beatsA), params.value (P::adjust), multiplier(),
                          tempo.bpm.load (std::memory_order_relaxed));
}

double TwinTapEffect::getTailSeconds() const
{
    if (params.on (P::freeze))
        return 600.0;
    const double g = std::max (loopGain (params.value (P::fbA)), loopGain (params.value (P::fbB)));
    if (g >= 0.99)
        return 600.0;
    const double t = std::max (tapSeconds (0), tapSeconds (1));
    if (g <= 0.001)
        return 2.0 * t + 0.1;
    const double d = std::max (20.0 * std::log10 (g), -100.0);
    return (60.0 / -d + 1.0) * t + 0.1;
}

void TwinTapEffect::prepare (double newRate, int)
{
    sampleRate = newRate;
    const int length = (int) juce::nextPowerOfTwo (8 + (int) (8.1 * sampleRate));
    for (auto* line : { &lineA, &lineB })
    {
        line->buffer.assign ((size_t) length, 0.0f);
        line->mask = length - 1;
        line->w = 0;
    }
    for (auto* warp : { &warpA, &warpB })
        warp->stamps.assign ((size_t) length, 0.0);

    const int gainSteps = (int) std::floor (0.02 * sampleRate), delaySteps = (int) std::floor (0.05 * sampleRate);
    inputGain.reset (gainSteps);
    outputA.reset (gainSteps);
    outputB.reset (gainSteps);
    delayA.reset (delaySteps);
    delayB.reset (delaySteps);
    clockFactor = -1;
    reset();
}

void TwinTapEffect::reset()
{
    for (auto* line : { &lineA, &lineB })
    {
        std::fill (line->buffer.begin(), line->buffer.end(), 0.0f);
        line->w = 0;
    }
    for (auto* warp : { &warpA, &warpB })
    {
        std::fill (warp->stamps.begin(), warp->stamps.end(), 0.0);
        warp->total = 0.0;
        warp->hint = 1;
    }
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
    for (auto& s : ellipticLanes)
        s.clear();
    lastA = lastB = 0.0f;
    counter = 0;
    vcoPhase = 0.0;

    setClockFactor (1 << multiplier());
    link = params.on (P::link);
    computeTargets (false);
    warpA.hint = (int) delayA.getTargetValue();
    warpB.hint = (int) delayB.getTargetValue();
}

void TwinTapEffect::setClockFactor (int h)
{
    clockFactor = h;
    const double fs = sampleRate, rate = fs / h;
    const int g = juce::jlimit (0, 3, (int) std::lround (std::log2 ((double) h)));
    const auto& row = twinTapClockTable[g];

    // Coefficients only: a redesign while running keeps each section's own state.
    for (int n = 0; n < 4; ++n)
        for (auto* s : { &decimation[n], &interpolationL[n], &interpolationR[n] })
            lowPassSection (*s, 0.4 * rate, twinTapButterworthQ[n], fs);
    for (auto* chain : { &writeA, &writeB })
    {
        for (int n = 0; n < 4; ++n)
            ellipticSection (chain->elliptic[n], twinTapEllipticTable[n][0], twinTapEllipticTable[n][1],
                             twinTapEllipticTable[n][2], 12596.0 / h, rate);
        lowPassSection (chain->extraLowPass, row.extraHz, row.extraQ, rate);
        peakingSection (chain->eq1, row.eq1Hz, row.eq1Db, row.eq1Q, rate);
        peakingSection (chain->eq2, row.eq2Hz, row.eq2Db, row.eq2Q, rate);
        shelfFirstOrder (chain->preEmphasis, 7824.0, 664.0, rate);
        shelfFirstOrder (chain->deEmphasis, 664.0, 7824.0, rate);
    }
    for (int n = 0; n < 4; ++n)
    {
        const auto& e = writeA.elliptic[n];
        ellipticLanes[n].setCoefficients (sectionValue<FloatLanes4> (e.b0), sectionValue<FloatLanes4> (e.b1),
                                          sectionValue<FloatLanes4> (e.b2), sectionValue<FloatLanes4> (e.a1),
                                          sectionValue<FloatLanes4> (e.a2));
    }
    extraLowPassOn = 0.46 * rate > row.extraHz;
    equalisersOn = g > 0;
    feedbackOnePoleOn = 0.46 * rate > row.onePoleHz;
    outputOnePoleOn = 0.46 * fs > 20334.0;

    for (auto* chain : { &feedbackA, &feedbackB })
    {
        shelfFirstOrder (chain->shelf, row.shelfPoleHz, row.shelfZeroHz, rate);
        lowPassFirstOrder (chain->onePole, row.onePoleHz, rate);
    }
    for (auto* chain : { &rolloffL, &rolloffR })
    {
        shelfFirstOrder (chain->shelf, 4102.0, 13385.0, fs);
        lowPassFirstOrder (chain->onePole, 20334.0, fs);
    }

    gdFilters = groupDelayAtDc (feedbackA.shelf);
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
        gdResample = 2.0f * gdResample / (float) h;
    }
    cutCache = { -1.0f, -1.0f, -1.0f };
}

void TwinTapEffect::updateCuts()
{
    const float low = cutCache[0], high = cutCache[1];
    const double rate = sampleRate / clockFactor;
    const double g = low < 0.001f ? 0.01 : lowCutHz (low);
    auto [corner, amount] = highCutResponse (high);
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
    highCutAmount = amount;
}

void TwinTapEffect::computeTargets (bool ramp)
{
    const double rate = sampleRate / clockFactor;
    const double comp = gdResample + gdFilters - 8.3;
    const auto a = (float) std::max (1.0, tapSeconds (0) * rate - comp);
    const auto b = (float) std::max (1.0, tapSeconds (1) * rate - comp);

    const float in = juce::jlimit (0.0f, 1.0f, params.value (P::inLevel));
    const float extra = params.on (P::autoGain) ? -32.0f * in / 3.0f : 0.0f;
    const float levelA = juce::jlimit (0.0f, 1.0f, params.value (link ? P::outB : P::outA));
    const float levelB = juce::jlimit (0.0f, 1.0f, params.value (P::outB));
    const float inGain = gainOrSilence (32.0f * in - 3.5f);
    const float gainOutA = gainOrSilence (40.0f * levelA - 40.0f + extra);
    const float gainOutB = gainOrSilence (40.0f * levelB - 40.0f + extra);

    if (ramp)
    {
        delayA.setTargetValue (a);
        delayB.setTargetValue (b);
        inputGain.setTargetValue (inGain);
        outputA.setTargetValue (gainOutA);
        outputB.setTargetValue (gainOutB);
    }
    else
    {
        delayA.setCurrentAndTargetValue (a);
        delayB.setCurrentAndTargetValue (b);
        inputGain.setCurrentAndTargetValue (inGain);
        outputA.setCurrentAndTargetValue (gainOutA);
        outputB.setCurrentAndTargetValue (gainOutB);
    }
}

// Inlined into the segment's loops, where the two chains' recurrences overlap.
[[gnu::always_inline]] inline float TwinTapEffect::ToneChain::process (float x, float amount, bool onePoleOn) noexcept
{
    const float y = highPass.process (x);
    const float z = lowPass.process (y);
    const float v = shelf.process (y + amount * (z - y));
    return onePoleOn ? onePole.process (v) : v;
}

void TwinTapEffect::internalSegment (const float* x, float* tapA, float* tapB, int n) noexcept
{
    // The control first: VCO, ramps and timeline searches for every internal sample of the segment, the
    // timelines stamped as they go (a search only looks at samples already written).
    const int w0 = lineA.w, mask = lineA.mask;
    const bool vcoOn = incrementA != 0.0f || incrementB != 0.0f;   // else the timelines stand still
    alignas (16) float positionA[maxSegment], positionB[maxSegment];
    bool ahead = true;
    for (int j = 0; j < n; ++j)
    {
        const float wave = vcoOn ? vcoWave (shape, vcoPhase) : 0.0f;
        vcoPhase += vcoStep;
        if (vcoPhase >= 1.0)
            vcoPhase -= 1.0;
        warpA.total += (double) ((wave * signA + 1.0f) * incrementA);
        warpB.total += (double) ((wave * signB + 1.0f) * incrementB);

        const float dA = delayA.getNextValue(), dB = delayB.getNextValue();
        const int w = (w0 + j) & mask;
        const float cA = std::min (dA - 1.0f, 34.0f);
        positionA[j] = std::max (1.0f, cA + warpA.findInline (dA - cA, w, mask, mask - 4) - 1.0f);
        const float cB = std::min (dB - 1.0f, 34.0f);
        positionB[j] = std::max (1.0f, cB + warpB.findInline (dB - cB, w, mask, mask - 4) - 1.0f);
        warpA.record (w);
        warpB.record (w);
        // Every interpolation point of this read lies before the segment.
        ahead = ahead && positionA[j] >= (float) (j + 4) && positionB[j] >= (float) (j + 4);
    }

    const TapLine& sourceB = algorithm == classic ? lineA : lineB;
    if (ahead)
    {
        // Every position here is at least 4, so each read is an eight-point one; a steady delay keeps its weights.
        float heldA = -1.0f, heldB = -1.0f;
        int wholeA = 0, wholeB = 0;
        TapLine::Weights weightsA {}, weightsB {};
        for (int j = 0; j < n; ++j)
        {
            if (positionA[j] != heldA)
            {
                heldA = positionA[j];
                wholeA = (int) heldA;
                weightsA = TapLine::weightsAt (heldA - (float) wholeA);
            }
            if (positionB[j] != heldB)
            {
                heldB = positionB[j];
                wholeB = (int) heldB;
                weightsB = TapLine::weightsAt (heldB - (float) wholeB);
            }
            const int w = (w0 + j) & mask;
            tapA[j] = lineA.readWith (weightsA, wholeA, w);
            tapB[j] = sourceB.readWith (weightsB, wholeB, w);
        }
        writeSegment (x, tapA, tapB, n);
    }
    else
    {
        for (int j = 0; j < n; ++j)
        {
            tapA[j] = lineA.read (positionA[j]);
            tapB[j] = sourceB.read (positionB[j]);
            writeSegment (x + j, tapA + j, tapB + j, 1);
        }
    }
}

void TwinTapEffect::writeSegment (const float* x, const float* tapA, const float* tapB, int n) noexcept
{
    alignas (16) float fa[maxSegment], fb[maxSegment];
    const bool runB = algorithm != classic || link;
    const float amount = highCutAmount;
    const bool onePoleOn = feedbackOnePoleOn;
    if (freeze || ! runB)
        std::copy_n (tapB, n, fb);
    if (freeze)
        std::copy_n (tapA, n, fa);
    else
    {
        // The two chains side by side in one loop, so that their recurrences overlap.
        ToneChain a = feedbackA, b = feedbackB;
        if (runB)
            for (int j = 0; j < n; ++j)
            {
                fa[j] = a.process (tapA[j], amount, onePoleOn);
                fb[j] = b.process (tapB[j], amount, onePoleOn);
            }
        else
            for (int j = 0; j < n; ++j)
                fa[j] = a.process (tapA[j], amount, onePoleOn);
        feedbackA = a;
        feedbackB = b;
    }

    alignas (16) FloatLanes4 v[maxSegment];
    const float ga = gainA, gb = gainB;
    for (int j = 0; j < n; ++j)
    {
        const float input = freeze ? 0.0f : x[j];
        const float a = fa[j], b = fb[j];
        float inA = 0.0f, inB = 0.0f;
        switch (algorithm)
        {
            case classic:    inA = ga * a + input + (link ? gb * b : 0.0f); inB = 0.0f; break;
            case parallel:   inA = ga * a + input; inB = gb * b + input; break;
            case reverb:     inA = gb * (0.59f * b + 0.81f * a) + input; inB = gb * (0.59f * a - 0.81f * b) + input; break;
            case series:     inA = ga * a + input; inB = gb * b + a; break;
            case crissCross: inA = gb * b + input; inB = ga * a + input; break;
            default:         inA = gb * b + input; inB = a; break;
        }
        v[j][0] = inA;
        v[j][1] = inB;
        v[j][2] = v[j][3] = 0.0f;
    }

    if (! freeze)
    {
        Biquad<FloatLanes4> local[4] { ellipticLanes[0], ellipticLanes[1], ellipticLanes[2], ellipticLanes[3] };
        for (int j = 0; j < n; ++j)
            for (auto& s : local)
                v[j] = s.process (v[j]);
        for (int k = 0; k < 4; ++k)
            ellipticLanes[k] = local[k];

        const auto& table = companderTable();
        TapFirstOrder pre[2] { writeA.preEmphasis, writeB.preEmphasis }, de[2] { writeA.deEmphasis, writeB.deEmphasis };
        TapBiquad extra[2] { writeA.extraLowPass, writeB.extraLowPass }, eq1[2] { writeA.eq1, writeB.eq1 },
            eq2[2] { writeA.eq2, writeB.eq2 };
        const auto finish = [&] (auto extraOn, auto eqOn)
        {
            for (int j = 0; j < n; ++j)
                for (int c = 0; c < 2; ++c)
                {
                    float y = de[c].process (compandWith (table, pre[c].process (v[j][c])));
                    if constexpr (extraOn)
                        y = extra[c].process (y);
                    if constexpr (eqOn)
                        y = eq2[c].process (eq1[c].process (y));
                    v[j][c] = y;
                }
        };
        using On = std::true_type;
        using Off = std::false_type;
        if (extraLowPassOn)
            equalisersOn ? finish (On {}, On {}) : finish (On {}, Off {});
        else
            equalisersOn ? finish (Off {}, On {}) : finish (Off {}, Off {});
        for (int c = 0; c < 2; ++c)
        {
            auto& chain = c == 0 ? writeA : writeB;
            chain.preEmphasis = pre[c];
            chain.deEmphasis = de[c];
            chain.extraLowPass = extra[c];
            chain.eq1 = eq1[c];
            chain.eq2 = eq2[c];
        }
    }
    for (int j = 0; j < n; ++j)
    {
        lineA.write (writeClip (v[j][0]));
        lineB.write (writeClip (v[j][1]));
    }
}

void TwinTapEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n == 0 || channels == 0)
        return;

    const int h = 1 << multiplier();
    if (h != clockFactor)
        setClockFactor (h);
    const double rate = sampleRate / clockFactor;

    const std::array<float, 3> cuts { params.value (P::lowCut), params.value (P::highCut),
                                      params.value (P::rolloff) >= 0.5f ? 1.0f : 0.0f };
    if (! (cuts[0] == cutCache[0] && cuts[1] == cutCache[1] && cuts[2] == cutCache[2]))
    {
        cutCache = cuts;
        updateCuts();
    }
    const bool rolloffOutput = cuts[2] > 0.5f;

    algorithm = juce::jlimit (0, 5, (int) params.value (P::algorithm));
    freeze = params.on (P::freeze);
    link = params.on (P::link);
    const auto feedbackGain = [this] (P id) { return loopGain (params.value (id)); };
    gainB = freeze ? 1.0f : feedbackGain (P::fbB);
    gainA = freeze ? 1.0f : link ? gainB : feedbackGain (P::fbA);
    computeTargets (true);

    const float depth = juce::jlimit (0.0f, 1.0f, params.value (P::depth));
    const float d = (depth < 0.001f ? 0.0f : std::exp2 (10.0f * depth - 10.0f)) * 0.487f;
    incrementA = vcoCurve (params.value (P::vcoA)) * d;
    incrementB = vcoCurve (params.value (P::vcoB)) * d;
    signA = params.on (P::phaseA) ? -1.0f : 1.0f;
    signB = params.on (P::phaseB) ? -1.0f : 1.0f;
    vcoStep = 0.1 * std::pow (2560.0, (double) juce::jlimit (0.0f, 1.0f, params.value (P::rate))) * 1.01 / rate;
    shape = std::max (0, (int) params.value (P::shape));

    const auto panA = panGains (params.value (P::panA)), panB = panGains (params.value (P::panB));
    const float polarityA = params.on (P::flipA) ? -1.0f : 1.0f, polarityB = params.on (P::flipB) ? -1.0f : 1.0f;

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto factor = (float) clockFactor;

    for (int start = 0; start < n; start += maxSegment)
    {
        const int m = std::min (maxSegment, n - start);
        alignas (16) float x[maxSegment], tapA[maxSegment], tapB[maxSegment];
        bool ran[maxSegment];
        int count = 0;
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            float v = (left[i] + (right != nullptr ? right[i] : left[i])) * 0.5f * inputGain.getNextValue();
            if (clockFactor > 1)
                for (auto& s : decimation)
                    v = s.process (v);
            ran[j] = counter == 0;
            if (ran[j])
                x[count++] = v;
            if (++counter >= clockFactor)
                counter = 0;
        }
        internalSegment (x, tapA, tapB, count);

        count = 0;
        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            if (ran[j])
            {
                lastA = tapA[count];
                lastB = tapB[count];
                ++count;
            }
            const float oA = outputA.getNextValue() * polarityA, oB = outputB.getNextValue() * polarityB;
            float l, r;
            if (clockFactor == 1)
            {
                const float a = oA * lastA, b = oB * lastB;
                l = panA[0] * a + panB[0] * b;
                r = panA[1] * a + panB[1] * b;
            }
            else
            {
                const float a = ran[j] ? factor * oA * lastA : 0.0f, b = ran[j] ? factor * oB * lastB : 0.0f;
                l = panA[0] * a + panB[0] * b;
                r = panA[1] * a + panB[1] * b;
                for (int k = 0; k < 4; ++k)
                {
                    l = interpolationL[k].process (l);
                    r = interpolationR[k].process (r);
                }
            }
            if (rolloffOutput)
            {
                l = rolloffL.process (l, highCutAmount, outputOnePoleOn);
                r = rolloffR.process (r, highCutAmount, outputOnePoleOn);
            }
            left[i] = l;
            if (right != nullptr)
                right[i] = r;
        }
    }
}
} // namespace lumvar
