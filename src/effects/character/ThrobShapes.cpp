#include "effects/character/ThrobShapes.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "effects/character/ThrobEffect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace lumvar::throb
{
const StyleRecord styleTable[styleRows] = {
    //  threshold  ratio  knee    make-up  floor   attack  release  drive by output
    {   2.063f,    2.919f, 6.441f, -0.124f, -69.2f,  1.0f,   80.0f,  false },   // Clean
    { -17.428f,    2.104f, 29.583f, -0.003f, -78.0f,  9.2f,    4.87f, true },    // Fat
    { -18.289f,    2.028f, 27.575f,  0.062f, -78.5f, 16.14f,  11.14f, true },    // Squash
    {   0.568f,    2.979f, 16.643f, -0.133f, -48.4f,  1.0f,   80.0f,  false },   // Dirt
    {   5.675f,    2.044f, 6.541f, -0.037f, -43.2f,  1.0f,   80.0f,  false },   // Crunch
    {   8.285f,    5.323f, 10.87f,  -6.178f, -41.7f,  1.0f,   80.0f,  false },   // Shred
    { -25.976f,    8.769f, 24.398f, -0.16f,  -63.9f,  1.0f,  200.0f,  false },   // Pump
    {   6.421f,    1.053f, 0.985f, -0.119f, -78.2f,  1.0f,   80.0f,  false },   // Op-Amp
};

const BiasRecord biasTable[styleRows] = {
    //  amount   exponent  closed floor  block before bias
    { 0.0151f, 1.96f, -90.0f, true },    // Clean
    { 0.0f,    1.0f,    0.0f, false },   // Fat
    { 0.0f,    1.0f,    0.0f, false },   // Squash
    { 0.085f,  1.75f, -90.0f, false },   // Dirt
    { 0.0f,    1.0f,    0.0f, false },   // Crunch
    { 0.0f,    1.0f,    0.0f, false },   // Shred
    { 0.0f,    1.0f,    0.0f, false },   // Pump
    { 0.0f,    1.0f,    0.0f, false },   // Op-Amp
};

namespace
{
struct Knot { double x, y; };

/*  How the tables are made: each curve is drawn as a short list of knots and filled in by a monotone cubic
    (Fritsch-Carlson Hermite with harmonic-mean slopes), which passes through every knot exactly, never overshoots
    between two of them and keeps every run of rising or falling knots rising or falling. So a knot at 1 is the
    row's maximum, flat runs stay flat, and the values the knots name are the table's values to the bit.
    The knots are the telling points of each shape (the levels at 0, 64, 128 and 192, the 0.5 crossings, the
    peak at exactly 1) plus a few that draw its character: raised-cosine-like edges, straight ramps held on
    their line, exponential release tails. */
double slopeBetween (const Knot& a, const Knot& b) { return (b.y - a.y) / (b.x - a.x); }

double harmonicSlope (double h0, double s0, double h1, double s1)
{
    if (s0 * s1 <= 0.0)
        return 0.0;
    const double w0 = 2.0 * h1 + h0, w1 = h1 + 2.0 * h0;
    return (w0 + w1) / (w0 / s0 + w1 / s1);
}

double hermite (const Knot& a, const Knot& b, double da, double db, double x)
{
    const double h = b.x - a.x, t = (x - a.x) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * a.y + (t3 - 2.0 * t2 + t) * h * da + (-2.0 * t3 + 3.0 * t2) * b.y
         + (t3 - t2) * h * db;
}

/** Fills `out` (one value per whole position) from knots on a closed loop of `length` positions. */
template <size_t n>
void periodicCurve (std::initializer_list<Knot> knots, double length, std::array<float, n>& out)
{
    std::vector<Knot> k (knots);
    const size_t m = k.size();
    auto at = [&] (ptrdiff_t i) {
        const auto wraps = (i < 0 ? -1 : 0) + (i >= (ptrdiff_t) m ? 1 : 0);
        auto knot = k[(size_t) (i - wraps * (ptrdiff_t) m)];
        knot.x += wraps * length;
        return knot;
    };
    std::vector<double> d (m);
    for (size_t i = 0; i < m; ++i)
    {
        const auto prev = at ((ptrdiff_t) i - 1), here = at ((ptrdiff_t) i), next = at ((ptrdiff_t) i + 1);
        d[i] = harmonicSlope (here.x - prev.x, slopeBetween (prev, here), next.x - here.x, slopeBetween (here, next));
    }
    for (size_t p = 0; p < n; ++p)
    {
        const double x = (double) p;
        size_t i = m - 1;   // the segment that starts at knot i (the last one wraps to the first)
        for (size_t j = 0; j + 1 < m; ++j)
            if (x >= k[j].x && x < k[j + 1].x)
                i = j;
        auto a = at ((ptrdiff_t) i), b = at ((ptrdiff_t) i + 1);
        const double xx = (i == m - 1 && x < a.x) ? x + length : x;
        out[p] = (float) (xx == a.x ? a.y : hermite (a, b, d[i], d[(i + 1) % m], xx));
    }
}

/** Fills a shaper row from knots over -8..8 (entry n at n / 64 - 8), with its slope at the origin set to 1 and
    the ends flat. The slopes beside the origin are kept inside the monotone region. */
void shaperCurve (std::initializer_list<Knot> knots, std::array<float, shaperLength>& out)
{
    std::vector<Knot> k (knots);
    const size_t m = k.size();
    std::vector<double> d (m, 0.0);
    for (size_t i = 1; i + 1 < m; ++i)
        d[i] = harmonicSlope (k[i].x - k[i - 1].x, slopeBetween (k[i - 1], k[i]), k[i + 1].x - k[i].x,
                              slopeBetween (k[i], k[i + 1]));
    for (size_t i = 1; i + 1 < m; ++i)
        if (k[i].x == 0.0)
        {
            d[i] = 1.0;
            for (size_t j : { i - 1, i + 1 })
            {
                const double s = slopeBetween (k[std::min (i, j)], k[std::max (i, j)]);
                const double alpha = 1.0 / s, beta = d[j] / s;
                if (alpha * alpha + beta * beta > 9.0)
                    d[j] = s * std::sqrt (std::max (0.0, 9.0 - alpha * alpha));
            }
        }
    for (size_t p = 0; p < (size_t) shaperLength; ++p)
    {
        const double x = (double) p / 64.0 - 8.0;
        size_t i = 0;
        while (i + 2 < m && x >= k[i + 1].x)
            ++i;
        out[p] = (float) (x == k[i].x ? k[i].y : x == k[i + 1].x ? k[i + 1].y : hermite (k[i], k[i + 1], d[i], d[i + 1], x));
    }
}

ShapeTable buildShapes()
{
    ShapeTable t {};
    // Knots as {position, level} on a cycle of 256 positions.
    periodicCurve ({ { 0, 0.0003 }, { 6, 0.15 }, { 13, 0.5 }, { 20, 0.85 }, { 27, 1 }, { 64, 1 }, { 128, 0.9995 },
                     { 134, 0.85 }, { 141, 0.5 }, { 148, 0.15 }, { 155, 0 }, { 192, 0 } },
                   256, t[0]);   // Soft Square
    periodicCurve ({ { 0, 0.2358 }, { 8, 0.5 }, { 16, 0.85 }, { 24, 0.97 }, { 40, 1 }, { 64, 0.9999 },
                     { 128, 0.9891 }, { 135, 0.8 }, { 143, 0.5 }, { 160, 0.222 }, { 192, 0.0481 }, { 224, 0.0105 },
                     { 250, 0.003 } },
                   256, t[1]);   // Inv Square: fast attack, release decaying by e^(-0.048 per position)
    periodicCurve ({ { 0, 0.0004 }, { 8, 0.146 }, { 16, 0.5 }, { 24, 0.854 }, { 32, 1 }, { 64, 0.9994 },
                     { 72, 0.854 }, { 80, 0.5 }, { 88, 0.146 }, { 96, 0 }, { 128, 0 }, { 192, 0 } },
                   256, t[2]);   // Pulse
    periodicCurve ({ { 0, 0.0002 }, { 14, 0.1 }, { 27, 0.5 }, { 36, 0.92 }, { 46, 1 }, { 60, 0.995 },
                     { 64, 0.9838 }, { 69, 0.5 }, { 76, 0.15 }, { 90, 0.01 }, { 100, 0 }, { 128, 0 }, { 192, 0 } },
                   256, t[3]);   // Inv Pulse
    periodicCurve ({ { 0, 0.0071 }, { 8, 0.0361 }, { 32, 0.1438 }, { 64, 0.2874 }, { 96, 0.4310 }, { 128, 0.5747 },
                     { 160, 0.7183 }, { 192, 0.8619 }, { 214, 0.9606 }, { 223, 1 }, { 232, 0.8 }, { 240, 0.5 },
                     { 248, 0.15 }, { 253, 0 } },
                   256, t[4]);   // Saw Up: the line 0.0044883 per position
    periodicCurve ({ { 0, 0.0081 }, { 8, 0.15 }, { 16, 0.5 }, { 24, 0.8 }, { 33, 1 }, { 42, 0.9611 }, { 64, 0.8624 },
                     { 96, 0.7188 }, { 128, 0.5752 }, { 160, 0.4315 }, { 192, 0.2879 }, { 224, 0.1443 },
                     { 248, 0.0366 }, { 254, 0 } },
                   256, t[5]);   // Saw Down
    periodicCurve ({ { 0, 0.1453 }, { 21, 0.5 }, { 42, 0.8 }, { 64, 0.8605 }, { 96, 0.7 }, { 128, 0.5802 },
                     { 156, 0.85 }, { 180, 1 }, { 192, 0.9905 }, { 212, 0.82 }, { 230, 0.5 }, { 245, 0.25 } },
                   256, t[6]);   // Amp 1
    periodicCurve ({ { 0, 0.2816 }, { 30, 0.36 }, { 56, 0.5 }, { 64, 0.582 }, { 96, 0.88 }, { 128, 1 }, { 160, 0.88 },
                     { 192, 0.641 }, { 202, 0.5 }, { 230, 0.33 } },
                   256, t[7]);   // Amp 2
    periodicCurve ({ { 0, 0.11 }, { 25, 0.2 }, { 49, 0.5 }, { 64, 0.6822 }, { 85, 0.9 }, { 108, 1 }, { 128, 0.9505 },
                     { 160, 0.68 }, { 179, 0.5 }, { 192, 0.3752 }, { 224, 0.18 } },
                   256, t[8]);   // Amp 3
    periodicCurve ({ { 0, 0.02 }, { 20, 0.08 }, { 42, 0.5 }, { 64, 0.8803 }, { 96, 1 }, { 128, 0.9608 }, { 150, 0.82 },
                     { 171, 0.5 }, { 192, 0.1093 }, { 224, 0.03 } },
                   256, t[9]);   // Amp 4
    periodicCurve ({ { 0, 0.1 }, { 15, 0.2 }, { 31, 0.5 }, { 45, 0.82 }, { 64, 1 }, { 96, 0.94 }, { 128, 0.8302 },
                     { 160, 0.67 }, { 188, 0.5 }, { 192, 0.4653 }, { 224, 0.27 }, { 245, 0.14 } },
                   256, t[10]);  // Amp 5
    periodicCurve ({ { 0, 0.38 }, { 38, 0.5 }, { 64, 0.7509 }, { 100, 0.97 }, { 120, 1 }, { 128, 0.9882 },
                     { 160, 0.87 }, { 192, 0.6487 }, { 215, 0.5 }, { 240, 0.4 } },
                   256, t[11]);  // Amp 6
    for (size_t i = 0; i < (size_t) shapeLength; ++i)   // Sine: the raised cosine itself
        t[12][i] = (float) (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * (double) i / 256.0));
    periodicCurve ({ { 0, 0.0048 }, { 4, 0.0313 }, { 32, 0.25 }, { 64, 0.501 }, { 96, 0.75 }, { 124, 0.969 },
                     { 128, 1 }, { 132, 0.969 }, { 160, 0.752 }, { 192, 0.5038 }, { 224, 0.254 }, { 252, 0.0313 } },
                   256, t[13]);  // Triangle: corners rounded over four positions
    periodicCurve ({ { 0, 0.5393 }, { 2, 0.0065 }, { 8, 0.0302 }, { 32, 0.1252 }, { 64, 0.2518 }, { 96, 0.3784 },
                     { 128, 0.505 }, { 160, 0.6317 }, { 192, 0.7583 }, { 224, 0.8849 }, { 246, 0.972 }, { 253, 1 } },
                   256, t[14]);  // Ramp Up: the line 0.003957 per position, a jump of five positions back
    periodicCurve ({ { 0, 0.4169 }, { 2, 1 }, { 8, 0.9751 }, { 32, 0.8807 }, { 64, 0.7548 }, { 96, 0.6289 },
                     { 128, 0.503 }, { 160, 0.3771 }, { 192, 0.2512 }, { 224, 0.1253 }, { 248, 0.0309 },
                     { 254, 0.0073 } },
                   256, t[15]);  // Ramp Down
    periodicCurve ({ { 0, 0.0023 }, { 6, 0.094 }, { 32, 0.5 }, { 58, 0.906 }, { 64, 0.9923 }, { 96, 1 },
                     { 128, 0.9972 }, { 134, 0.906 }, { 160, 0.5 }, { 186, 0.094 }, { 192, 0.0072 }, { 224, 0 } },
                   256, t[16]);  // Trapezoid
    periodicCurve ({ { 0, 0.4138 }, { 2, 0.85 }, { 4, 1 }, { 64, 0.9987 }, { 124, 1 }, { 126, 0.95 },
                     { 128, 0.6204 }, { 130, 0.15 }, { 132, 0 }, { 192, 0.0003 }, { 252, 0 }, { 254, 0.05 } },
                   256, t[17]);  // Square
    return t;
}

ShaperTable buildShapers()
{
    ShaperTable t {};
    // Knots as {input, output}; every curve has its knot at the origin.
    shaperCurve ({ { -8, -0.7135 }, { -2, -0.7135 }, { -1, -0.6054 }, { -0.5, -0.4032 }, { 0, 0 }, { 0.5, 0.4942 },
                   { 1, 0.7885 }, { 2, 0.9531 }, { 8, 0.9993 } },
                 t[0]);   // Clean: a soft top and a lower, harder floor
    shaperCurve ({ { -8, -1.4321 }, { -2, -1.1343 }, { -1, -0.7922 }, { -0.5, -0.4615 }, { 0, 0 }, { 0.5, 0.4676 },
                   { 1, 0.8083 }, { 2, 1.1596 }, { 8, 1.4482 } },
                 t[1]);   // Fat
    shaperCurve ({ { -8, -1.0113 }, { -2, -0.9864 }, { -1, -0.8243 }, { -0.5, -0.4874 }, { 0, 0 }, { 0.5, 0.4907 },
                   { 1, 0.8305 }, { 2, 0.9887 }, { 8, 1.0114 } },
                 t[2]);   // Squash
    shaperCurve ({ { -8, -0.7336 }, { -2, -0.6789 }, { -1, -0.5741 }, { -0.5, -0.4005 }, { 0, 0 }, { 0.5, 0.4062 },
                   { 1, 0.583 }, { 2, 0.6869 }, { 8, 0.7369 } },
                 t[3]);   // Dirt
    shaperCurve ({ { -8, -0.4281 }, { -2, -0.4234 }, { -1, -0.3955 }, { -0.5, -0.3232 }, { -0.25, -0.2 }, { 0, 0 },
                   { 0.25, 0.21 }, { 0.5, 0.3465 }, { 1, 0.4163 }, { 2, 0.4374 }, { 8, 0.4424 } },
                 t[4]);   // Crunch
    shaperCurve ({ { -8, -0.2757 }, { -2, -0.2757 }, { -1, -0.2757 }, { -0.5, -0.2726 }, { -0.25, -0.2 }, { 0, 0 },
                   { 0.5, 0.6835 }, { 1, 1.5677 }, { 2, 3.0629 }, { 8, 4.6457 } },
                 t[5]);   // Shred: the negative half clipped flat, the positive half expanded
    shaperCurve ({ { -8, -0.1015 }, { -2, -0.1015 }, { -1, -0.1014 }, { -0.5, -0.1009 }, { -0.25, -0.0993 },
                   { -0.125, -0.0855 }, { -0.0625, -0.0556 }, { 0, 0 }, { 0.0625, 0.0556 }, { 0.125, 0.0856 },
                   { 0.25, 0.0995 }, { 0.5, 0.101 }, { 1, 0.1015 }, { 2, 0.1015 }, { 8, 0.1015 } },
                 t[6]);   // Pump: a tanh-like clip at 0.1015
    shaperCurve ({ { -8, -7.8931 }, { -2, -2.0003 }, { -1, -1.0001 }, { -0.5, -0.5 }, { 0, 0 }, { 0.5, 0.5 },
                   { 1, 0.9999 }, { 2, 1.9997 }, { 8, 7.8863 } },
                 t[7]);   // Op-Amp: linear until it nears its rails
    return t;
}
} // namespace

const ShapeTable& shapeTable()
{
    static const ShapeTable table = buildShapes();
    return table;
}

const ShaperTable& shaperTable()
{
    static const ShaperTable table = buildShapers();
    return table;
}

Knee::Knee (const StyleRecord& s) noexcept
    : threshold (s.threshold), halfKnee (0.5f * s.knee), slope (1.0f / s.ratio - 1.0f),
      curve ((1.0f / s.ratio - 1.0f) / (2.0f * std::max (s.knee, 0.01f)))
{
}

namespace
{
// A choice's index, truncated toward zero and clamped to its list.
int choiceOf (float v, int last) noexcept { return std::isfinite (v) ? (int) juce::jlimit (0.0f, (float) last, v) : 0; }
bool isOn (float v) noexcept { return v > 0.5f; }

float timeCoefficient (double ms, double sampleRate) { return (float) (1.0 - std::exp (-1.0 / (ms * 0.001 * sampleRate))); }

// The follower's times: 0.1 ms to 5 s.
float followerCoefficient (float knob, double sampleRate)
{
    return timeCoefficient (0.1 * std::pow (50000.0, (double) params::unit01 (knob)), sampleRate);
}

const StyleRecord& styleRecord (int style) noexcept { return styleTable[std::max (style, 1) - 1]; }
} // namespace

Block::Block (const Controls& c, double sampleRate, double hostBpm) noexcept
    : knee (styleRecord (choiceOf (c.style, styleRows)))
{
    shape = choiceOf (c.shape, ThrobEffect::numShapes - 1);
    stepMode = isOn (c.cstep);
    count = throbPointCounts[choiceOf (c.cpoints, 2)];

    beats = ThrobEffect::rhythmBeats (choiceOf (c.rhythm, 12));
    sync = isOn (c.sync);
    const double bpm = sync ? std::max (hostBpm, 20.0) : juce::jlimit (30.0, 240.0, (double) c.rate);
    stepsPerSecond = bpm / 60.0 / beats;

    depth = params::unit01 (c.depth);
    swingSplit = 1.0 + 0.95 * juce::jlimit (-0.25f, 0.25f, c.groove);
    firstScale = 1.0 / swingSplit;
    secondScale = 1.0 / (2.0 - swingSplit);
    accent = c.accent;
    accentGain = dbToGain (-std::abs (accent));
    firstAccent = accent < 0.0f ? accentGain : 1.0f;   // a times 1 is a, to the bit
    otherAccent = accent > 0.0f ? accentGain : 1.0f;
    halfWidth = 0.5 * params::unit01 (c.width);
    feel = c.feel;

    style = choiceOf (c.style, styleRows);
    styled = style >= 1;
    const auto& record = styleRecord (style);
    const auto& biasRecord = biasTable[std::max (style, 1) - 1];
    shaper = shaperTable()[(size_t) (std::max (style, 1) - 1)].data();
    makeUp = dbToGain (record.makeUp);
    styleAttack = timeCoefficient ((double) record.attackMs, sampleRate);
    styleRelease = timeCoefficient ((double) record.releaseMs, sampleRate);
    driveByOutput = styled && record.driveByOutput;
    biasAmount = styled ? biasRecord.amount : 0.0f;
    biasExponent = biasRecord.exponent;
    blockBeforeBias = biasRecord.blockBeforeBias;
    floor = styled ? dbToGain (record.floorDb) : 0.0f;
    bias = biasAmount > 0.0f;
    closedDrop = bias ? floor - dbToGain (biasRecord.closedFloorDb) : 0.0f;

    gateMode = isOn (c.dynMode);
    threshold = std::max (dbToGain (c.threshold), 1.0e-9f);
    overThreshold = 1.0f / threshold;
    followAttack = followerCoefficient (c.attack, sampleRate);
    followRelease = followerCoefficient (c.release, sampleRate);
    rateMod = c.rateMod;
    depthMod = juce::jlimit (-1.0f, 1.0f, c.depthMod);
    dynamics = rateMod != 0.0f || depthMod != 0.0f;

    inputGain = dbToGain (c.input);
    outputGain = dbToGain (c.output);
}

void State::prepare (double rate, float inputDb, float outputDb)
{
    sampleRate = rate;
    dcCoefficient = (float) (1.0 - 31.415928 / sampleRate);   // a pole near 5 Hz
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.0003 * sampleRate)));
    for (auto* ramp : { &inputGain, &outputGain })
        ramp->reset ((int) std::floor (0.02 * sampleRate));
    reset (inputDb, outputDb);
}

void State::reset (float inputDb, float outputDb)
{
    phase = 0.0;
    dynLevel = envelope = 0.0f;
    styleLevel = { 0.0f, 0.0f };
    gateGain = { 1.0f, 1.0f };
    blockerA = {};
    blockerB = {};
    inputGain.setCurrentAndTargetValue (dbToGain (inputDb));
    outputGain.setCurrentAndTargetValue (dbToGain (outputDb));
}
} // namespace lumvar::throb
