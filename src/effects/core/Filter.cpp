#include "effects/core/Filter.h"

#include "dsp/DspMath.h"
#include "dsp/Lanes.h"
#include "core/ParameterRows.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

/** tanh within a few float steps of the library's at a fraction of its cost (it runs in the feedback loop of a
    ladder, once a sample): an odd series near 0, where the exponential form would lose the small values'
    precision, and 1 - 2 / (e^2|x| + 1) elsewhere. */
inline float loopTanh (float x) noexcept
{
    const float a = std::abs (x);
    if (a < 0.25f)
    {
        const float x2 = x * x;
        return x + x * x2 * (-0.33333333f + x2 * (0.13333333f + x2 * (-0.053968254f + x2 * (0.021869489f
                                                                         + x2 * -0.0088632355f))));
    }
    return std::copysign (1.0f - 2.0f / (std::exp (2.0f * std::min (a, 20.0f)) + 1.0f), x);
}

// Rows are addressed by this enum, in table order.
enum class P { mode, slope, cutoff, resonance, drive, envAmount, envAttack, envRelease, enabled, count };

// Every model shares this set; "drive" acts only in the Sallen-Key and 101 models.
const Row filterRows[] = {
    //      id            name                 start  end       step    skew  default
    choice ("mode",       "Filter Mode",       { "Low Pass", "High Pass", "Band Pass" }, 0),
    choice ("slope",      "Filter Slope",      { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" }, 0),
    number ("cutoff",     "Filter Cutoff",     20.0f, 20000.0f, 0.01f,  0.3f, 1200.0f),
    number ("resonance",  "Filter Resonance",  0.0f,  1.0f,     0.001f, 1.0f, 0.2f),
    number ("drive",      "Filter Drive",      0.0f,  24.0f,    0.01f,  1.0f, 0.0f),
    number ("envAmount",  "Filter Env Amt",    -1.0f, 1.0f,     0.001f, 1.0f, 0.0f),
    number ("envAttack",  "Filter Env Atk",    0.5f,  200.0f,   0.01f,  0.4f, 8.0f),
    number ("envRelease", "Filter Env Rel",    5.0f,  1000.0f,  0.01f,  0.4f, 120.0f),
    toggle ("enabled",    "Filter On",         true),
};
static_assert (std::size (filterRows) == (size_t) P::count);

// The envelope-moved cutoff stays on show for this many engine passes after each call.
constexpr int cutoffDisplayPasses = 4;
} // namespace

void Filter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, filterRows);
}

//==============================================================================
namespace
{
constexpr float sqrtHalf = 0.70710678f;

// Below -160 dB a state can only decay into denormals.
void flushTiny (float& x) noexcept
{
    if (! (x < -1.0e-8f || x > 1.0e-8f))
        x = 0.0f;
}

/** Reads a table sampled at 0, 1 .. N-1 geometrically, so Q and frequency ratios move in equal ratios. */
template <size_t N>
float geometricRead (const float (&table)[N], float x) noexcept
{
    x = juce::jlimit (0.0f, (float) (N - 1), x);
    const int i = juce::jmin ((int) x, (int) N - 2);
    const float fraction = x - (float) i;
    return table[i] * std::pow (table[i + 1] / table[i], fraction);
}

struct TanhTable
{
    static constexpr int size = 128;
    static constexpr float limit = 5.0f;
    // Each point with the step to the next; the last point's step is 0, so the top of the range reads the last
    // point at fraction 0, as the point below it reads it at fraction 1 (that difference is exact), and the index
    // needs no clamp of its own.
    struct Point
    {
        float value, step;
    };
    Point points[size] {};

    // The same segments as lines over the signal itself: tanh x is near intercept + x slope on segment i.
    // From a position to its value there is then one multiply-add, with no fraction to make on the way. Past the
    // segments come three flat lines (slope 0): above the table, below it, and 0 for a NaN.
    struct Line
    {
        float intercept, slope;
    };
    static constexpr int top = size - 1, bottom = size, zero = size + 1, lineCount = size + 2;
    Line lines[lineCount] {};
    static constexpr float perUnit = (float) (size - 1) / (2.0f * limit);

    TanhTable()
    {
        float x[size];
        for (int i = 0; i < size; ++i)
        {
            x[i] = -limit + 2.0f * limit * (float) i / (float) (size - 1);
            points[i].value = std::tanh (x[i]);
        }
        for (int i = 0; i + 1 < size; ++i)
            points[i].step = points[i + 1].value - points[i].value;
        // Each line through its segment's middle: the points are odd about 0, so the segment across 0 has an
        // intercept of exactly 0, and silence stays silent.
        for (int i = 0; i + 1 < size; ++i)
        {
            const double slope = (double) points[i].step * (double) perUnit;
            const double middle = 0.5 * ((double) x[i] + (double) x[i + 1]);
            const double value = 0.5 * ((double) points[i].value + (double) points[i + 1].value);
            lines[i] = { (float) (value - middle * slope), (float) slope };
        }
        lines[top] = { points[size - 1].value, 0.0f };
        lines[bottom] = { points[0].value, 0.0f };
        lines[zero] = { 0.0f, 0.0f };
    }

    /** The position in the table of x, not clamped: (x + limit) per unit. */
    static forcedinline float positionOf (float x) noexcept { return (x + limit) * perUnit; }

    /** The line of x at position (near positionOf (x)). A position outside the table, or NaN, picks a flat line
        and sets x and position to 0, so that the line gives its flat value whatever they were. */
    static forcedinline int lineAt (float& x, float& position) noexcept
    {
        // Out of range is rare: a jump, predicted, keeps the clamp off the chain from sample to sample.
        if (! (position >= 0.0f && position < (float) (size - 1)))
        {
            const int flat = position >= (float) (size - 1) ? top : (position < 0.0f ? bottom : zero);
            x = position = 0.0f;
            return flat;
        }
        return (int) position;
    }

    forcedinline float operator() (float x) const noexcept
    {
        // A NaN fails every comparison of the clamp: it reads as 0 instead of as an index far outside the table.
        const float clamped = std::isnan (x) ? 0.0f : juce::jlimit (-limit, limit, x);
        const float position = (clamped + limit) * ((float) (size - 1) / (2.0f * limit));
        const int i = (int) position;
        const float fraction = position - (float) i;
        return points[i].value + fraction * points[i].step;
    }
};

const TanhTable tanhTable;

juce::dsp::StateVariableTPTFilterType svfType (int response) noexcept
{
    using Type = juce::dsp::StateVariableTPTFilterType;
    return response == 1 ? Type::highpass : (response == 2 ? Type::bandpass : Type::lowpass);
}

// Clean model, band-pass: Q of each low-pass/high-pass pair over resonance 0, 0.2 .. 1.
constexpr float cleanBandQOnePair[] = { 0.707f, 1.195f, 1.66f, 2.24f, 2.99f, 3.96f };
constexpr float cleanBandQTwoPairs[] = { 0.708f, 0.991f, 1.199f, 1.417f, 1.655f, 1.928f };

// Sallen-Key model over resonance 0, 0.1 .. 1.
constexpr float skHighRatio[] = { 0.52f, 0.605f, 0.714f, 0.86f, 1.01f, 1.1f, 1.08f, 1.06f, 1.06f, 1.11f, 1.19f };
constexpr float skLowQ[] = { 0.514f, 0.598f, 0.722f, 0.91f, 1.22f, 1.8f, 3.07f, 5.8f, 15.0f, 40.0f, 80.0f };
constexpr float skHighQ[] = { 0.906f, 1.059f, 1.297f, 1.769f, 2.779f, 4.6f, 9.6f, 23.7f, 30.0f, 40.0f, 50.0f };

struct LadderWeights
{
    float a[5];
    float comp;
};

constexpr LadderWeights ladderWeights[] = {
    { { 0, 0, 1, 0, 0 }, 0.5f },     // low-pass 12
    { { 1, -2, 1, 0, 0 }, 0.0f },    // high-pass 12
    { { 0, 1, -1, 0, 0 }, 0.5f },    // band-pass 12
    { { 0, 0, 0, 0, 1 }, 0.5f },     // low-pass 24
    { { 1, -4, 6, -4, 1 }, 0.0f },   // high-pass 24
    { { 0, 0, 1, -2, 1 }, 0.5f },    // band-pass 24
};
} // namespace

//==============================================================================
void Filter::Ladder::setMode (int newMode) noexcept
{
    mode = juce::jlimit (0, 5, newMode);
    const auto& w = ladderWeights[mode];
    for (int i = 0; i < 5; ++i)
        weights[i] = w.a[i] * 1.2f;
    comp = w.comp;
    clearState();
    jumpToTargets();
}

void Filter::Ladder::clearState() noexcept
{
    for (auto& v : s)
        v = 0.0f;
}

void Filter::Ladder::jumpToTargets() noexcept
{
    cutoffTransform.setCurrentAndTargetValue (cutoffTransform.getTargetValue());
    scaledResonance.setCurrentAndTargetValue (scaledResonance.getTargetValue());
}

forcedinline Filter::Ladder::Step Filter::Ladder::stepFor (float a1, float q) const noexcept
{
    const float g = 1.0f - a1;
    const float b0 = g * 0.76923077f;
    const float b0Squared = b0 * b0;
    const float b0Cubed = b0Squared * b0;
    const float q4 = 4.0f * q;
    const float b0Fourth = b0Cubed * b0;
    return { a1, b0, g * 0.23076923f, b0Squared, b0Cubed, b0Fourth, q4 * comp, q4 * gain2, b0Fourth * TanhTable::perUnit };
}

const Filter::FeedbackLines& Filter::FeedbackLines::madeFor (const Ladder::Step& k) noexcept
{
    static_assert (count == TanhTable::lineCount);
    // The next position is positionOf (p3) + fourthPerUnit (u - feedback tanh x), with u the input's part and
    // tanh x = intercept + x slope: the line scaled by what carries tanh on to the position. It is made from the
    // state x itself, never from the last position, so no rounding carries over from one position to the next.
    const float m = -k.fourthPerUnit * k.feedback;
    if (made && m == scale)
        return *this;
    for (int i = 0; i < count; ++i)
    {
        const auto& l = tanhTable.lines[i];
        line[i][0] = m * l.intercept;
        line[i][1] = m * l.slope;
    }
    scale = m;
    made = true;
    return *this;
}

template <int tap>
forcedinline float Filter::Ladder::processSample (const Step& k, float dx, float& position,
                                                  const FeedbackLines* lines) noexcept
{
    // The four one-pole stages in expanded form: each new state is what the old states give plus a power of b0
    // times the stage input a, and a is the input's part less the fed-back tanh's. From one sample's tanh to the
    // next sample's fed-back state there are then two multiply-adds instead of six (the processor's wait, sample
    // after sample); the values part from the stage-by-stage form only by rounding.
    const float p0 = k.b1 * s[0] + k.a1 * s[1];
    const float p1 = k.b1 * s[1] + k.a1 * s[2] + k.b0 * p0;
    const float p2 = k.b1 * s[2] + k.a1 * s[3] + k.b0 * p1;
    const float p3 = k.b1 * s[3] + k.a1 * s[4] + k.b0 * p2;
    float x = s[4], at = position;
    const int i = TanhTable::lineAt (x, at);
    const auto& line = tanhTable.lines[i];
    const float u = dx + k.inputFeedback * dx;
    const float a = u - k.feedback * (line.intercept + x * line.slope);
    const float b = p0 + k.b0 * a;
    const float c = p1 + k.b0Squared * a;
    const float d = p2 + k.b0Cubed * a;
    const float e = p3 + k.b0Fourth * a;
    // The next state's table position is made beside the state itself, not after it; with the lines carried on
    // to positions it waits only for the read and a multiply and an add, not for a and the products after it.
    if (lines != nullptr)
        position = (TanhTable::positionOf (p3) + k.fourthPerUnit * u + lines->line[i][0]) + lines->line[i][1] * x;
    else
        position = TanhTable::positionOf (p3) + k.fourthPerUnit * a;
    s[0] = a;
    s[1] = b;
    s[2] = c;
    s[3] = d;
    s[4] = e;
    const auto& w = weights;
    if constexpr (tap == 0)
        return w[2] * c;
    else if constexpr (tap == 1)
        return w[0] * a + w[1] * b + w[2] * c;
    else if constexpr (tap == 2)
        return w[1] * b + w[2] * c;
    else if constexpr (tap == 3)
        return w[4] * e;
    else if constexpr (tap == 5)
        return w[2] * c + w[3] * d + w[4] * e;
    else
        return w[0] * a + w[1] * b + w[2] * c + w[3] * d + w[4] * e;
}

template <int tap>
void Filter::runPairInLanes (Ladder& a, Ladder& b, const Ladder::Step& ka, const Ladder::Step& kb,
                             const FeedbackLines& la, const FeedbackLines& lb, float* left, float* right, int n,
                             float& pa, float& pb) noexcept
{
    // The two cores as processSample runs them, each in its lane (left in 0, right in 1) with the same operations in
    // the same order, so each lane gives its channel's floats; the chain from sample to sample is then one, and
    // the states and steps of both fit the registers. Only the table reads go lane by lane.
    using V = FloatLanes4;
    const auto pair = [] (float l, float r) noexcept { return V { l, r, 0.0f, 0.0f }; };
    const V a1 = pair (ka.a1, kb.a1), b0 = pair (ka.b0, kb.b0), b1 = pair (ka.b1, kb.b1);
    const V b0Squared = pair (ka.b0Squared, kb.b0Squared), b0Cubed = pair (ka.b0Cubed, kb.b0Cubed);
    const V b0Fourth = pair (ka.b0Fourth, kb.b0Fourth), inputFeedback = pair (ka.inputFeedback, kb.inputFeedback);
    const V feedback = pair (ka.feedback, kb.feedback), fourthPerUnit = pair (ka.fourthPerUnit, kb.fourthPerUnit);
    V w[5];
    for (int j = 0; j < 5; ++j)
        w[j] = pair (a.weights[j], b.weights[j]);
    V s0 = pair (a.s[0], b.s[0]), s1 = pair (a.s[1], b.s[1]), s2 = pair (a.s[2], b.s[2]), s3 = pair (a.s[3], b.s[3]),
      s4 = pair (a.s[4], b.s[4]);
    V position = pair (pa, pb);
    const V limit = lanesOf<V> (TanhTable::limit), perUnit = lanesOf<V> (TanhTable::perUnit);
    const V top = lanesOf<V> ((float) TanhTable::top);
    const auto* lines = tanhTable.lines;

    // Two table entries of two floats each, one per lane: the first floats in lanes 0 and 1, the second in 2 and 3.
    using Two = FloatLanes<2>;
    const auto read = [] (const auto& l, const auto& r) noexcept
    {
        return __builtin_shufflevector (loadLanes<Two> (&l), loadLanes<Two> (&r), 0, 2, 1, 3);
    };
    const auto upper = [] (V v) noexcept { return __builtin_shufflevector (v, v, 2, 3, 2, 3); };
    const V gain = pair (a.gain, b.gain), zero {};
    for (int i = 0; i < n; ++i)
    {
        // The input's tanh as tanhTable () reads it, lane by lane.
        V in = pair (left[i], right[i]);
        in = in < -limit ? -limit : (limit < in ? limit : in);
        in = in != in ? zero : in;
        const V where = (in + limit) * perUnit;
        const auto whole = __builtin_convertvector (where, IntLanes4);
        const V fraction = where - __builtin_convertvector (whole, V);
        const V point = read (tanhTable.points[whole[0]], tanhTable.points[whole[1]]);
        const V dx = gain * (point + fraction * upper (point));
        const V p0 = b1 * s0 + a1 * s1;
        const V p1 = b1 * s1 + a1 * s2 + b0 * p0;
        const V p2 = b1 * s2 + a1 * s3 + b0 * p1;
        const V p3 = b1 * s3 + a1 * s4 + b0 * p2;
        V x = s4, at = position;
        int il, ir;
        const auto inside = (at >= 0.0f) & (at < top);
        if ((inside[0] & inside[1]) != 0)
        {
            const auto index = __builtin_convertvector (at, IntLanes4);
            il = index[0];
            ir = index[1];
        }
        else
        {
            float xl = x[0], xr = x[1], atl = at[0], atr = at[1];
            il = TanhTable::lineAt (xl, atl);
            ir = TanhTable::lineAt (xr, atr);
            x = pair (xl, xr);
            at = pair (atl, atr);
        }
        const V intercept = read (lines[il], lines[ir]);
        const V slope = upper (intercept);
        const V u = dx + inputFeedback * dx;
        const V sa = u - feedback * (intercept + x * slope);
        const V sb = p0 + b0 * sa;
        const V sc = p1 + b0Squared * sa;
        const V sd = p2 + b0Cubed * sa;
        const V se = p3 + b0Fourth * sa;
        const V offset = read (la.line[il], lb.line[ir]), step = upper (offset);
        position = ((p3 + limit) * perUnit + fourthPerUnit * u + offset) + step * x;
        s0 = sa;
        s1 = sb;
        s2 = sc;
        s3 = sd;
        s4 = se;
        V out;
        if constexpr (tap == 0)
            out = w[2] * sc;
        else if constexpr (tap == 1)
            out = w[0] * sa + w[1] * sb + w[2] * sc;
        else if constexpr (tap == 2)
            out = w[1] * sb + w[2] * sc;
        else if constexpr (tap == 3)
            out = w[4] * se;
        else if constexpr (tap == 5)
            out = w[2] * sc + w[3] * sd + w[4] * se;
        else
            out = w[0] * sa + w[1] * sb + w[2] * sc + w[3] * sd + w[4] * se;
        left[i] = out[0];
        right[i] = out[1];
    }
    const V state[5] { s0, s1, s2, s3, s4 };
    for (int j = 0; j < 5; ++j)
    {
        a.s[j] = state[j][0];
        b.s[j] = state[j][1];
    }
    pa = position[0];
    pb = position[1];
}

template <int tap>
void Filter::runCores (Ladder& first, Ladder* second, float* left, float* right, int n, FeedbackLines* lines) noexcept
{
    // Local copies, so the stores into the buffer cannot alias the state the loop carries.
    Ladder a = first;
    Ladder other = second != nullptr ? *second : first;
    Ladder* const b = second != nullptr ? &other : nullptr;

    // Where each core's last state lies in the tanh table, carried from sample to sample.
    float pa = TanhTable::positionOf (a.s[4]), pb = b != nullptr ? TanhTable::positionOf (b->s[4]) : 0.0f;

    // Each core is one long chain from sample to sample; two side by side keep the processor twice as busy, each
    // doing what it does alone. The input's tanh is no part of the chain: it fills the time the chain waits.
    const auto inA = [&a] (float x) noexcept { return a.gain * tanhTable (x); };
    const auto inB = [b] (float x) noexcept { return b->gain * tanhTable (x); };
    if (b == nullptr)
    {
        if (a.isGliding())
            for (int i = 0; i < n; ++i)
                left[i] = a.processSample<tap> (a.nextStep(), inA (left[i]), pa, nullptr);
        else
        {
            const auto k = a.nextStep();
            const auto* la = &lines[0].madeFor (k);
            for (int i = 0; i < n; ++i)
                left[i] = a.processSample<tap> (k, inA (left[i]), pa, la);
        }
    }
    else if (a.isGliding() || b->isGliding())
        for (int i = 0; i < n; ++i)
        {
            left[i] = a.processSample<tap> (a.nextStep(), inA (left[i]), pa, nullptr);
            right[i] = b->processSample<tap> (b->nextStep(), inB (right[i]), pb, nullptr);
        }
    else
    {
        // Settled coefficients: each sample's step is the same, made once; channels at the same cutoff and
        // feedback share one set of lines.
        const auto ka = a.nextStep(), kb = b->nextStep();
        const auto* la = &lines[0].madeFor (ka);
        const auto* lb = kb.fourthPerUnit * kb.feedback == ka.fourthPerUnit * ka.feedback ? la : &lines[1].madeFor (kb);
        runPairInLanes<tap> (a, *b, ka, kb, *la, *lb, left, right, n, pa, pb);
    }
    first = a;
    if (second != nullptr)
        *second = other;
}

//==============================================================================
Filter::Filter (ModulationEngine& engine, juce::String prefix, FilterModel filterModel)
    : params (engine, prefix, filterRows, { P::cutoff }),
      model ((FilterModel) juce::jlimit (0, (int) FilterModel::model101, (int) filterModel))
{
}

Filter::~Filter() = default;

void Filter::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    const int block = juce::jmax (maxBlock, 1);
    dryBuffer.setSize (2, block);

    const float stageCutoff = juce::jlimit (20.0f, 0.499f * (float) sampleRate, params.value (P::cutoff));
    for (auto& channel : svfStages)
        for (auto& stage : channel)
        {
            stage.set (SvfType::lowpass, stageCutoff, sqrtHalf, sampleRate);
            stage.reset();
        }

    for (auto& ladder : ladders)
    {
        ladder.cutoffTransform.reset (sampleRate, 0.002);
        ladder.scaledResonance.reset (sampleRate, 0.002);
        ladder.scaler = (float) (-juce::MathConstants<double>::twoPi / sampleRate);
        ladder.tunedCutoff = -1.0f;
    }

    const int rampSteps = (int) std::floor (0.002 * sampleRate);
    cutoffSmoother.reset (rampSteps);
    resonanceSmoother.reset (rampSteps);
    for (auto& smoother : channelCutoffSmoothers)
        smoother.reset (rampSteps);

    peakAttack = (float) std::exp (-1.0 / (sampleRate * 0.0005));
    peakRelease = (float) std::exp (-1.0 / (sampleRate * 0.2));
    meanSquareCoef = (float) std::exp (-1.0 / (0.02 * sampleRate));
    reset();
}

void Filter::reset()
{
    // Everything a fresh instance starts from: glides at the current settings (not at the last, envelope-moved
    // ones), the ladder in its prepared mode, and envelope times recomputed at the next call.
    const float cutoffNow = params.value (P::cutoff);
    const float resonanceNow = params.value (P::resonance);
    const float stageCutoff = juce::jlimit (20.0f, 0.499f * (float) sampleRate, cutoffNow);

    for (auto& channel : svfStages)
        for (auto& stage : channel)
            stage.reset();
    for (auto& ladder : ladders)
    {
        ladder.cutoffTransform.setCurrentAndTargetValue (std::exp (stageCutoff * ladder.scaler));
        ladder.scaledResonance.setCurrentAndTargetValue (0.1f + 0.9f * juce::jlimit (0.0f, 0.98f, resonanceNow));
        ladder.setMode (3);
    }
    for (auto& ota : otaState)
        ota = {};
    for (auto& state : nonlinearState)
        state = {};

    cutoffSmoother.setCurrentAndTargetValue (cutoffNow);
    resonanceSmoother.setCurrentAndTargetValue (resonanceNow);
    for (int k = 0; k < 2; ++k)
        channelCutoffSmoothers[k].setCurrentAndTargetValue (params.channelValue (P::cutoff, k));

    envelope = 0.0f;
    lastAttackMs = lastReleaseMs = -1.0f;
}

void Filter::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (channels == 0 || n == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const float attackMs = params.value (P::envAttack);
    if (std::abs (attackMs - lastAttackMs) > 0.01f)
    {
        attackCoef = (float) std::exp (-1.0 / (sampleRate * attackMs * 0.001));
        lastAttackMs = attackMs;
    }
    const float releaseMs = params.value (P::envRelease);
    if (std::abs (releaseMs - lastReleaseMs) > 0.01f)
    {
        releaseCoef = (float) std::exp (-1.0 / (sampleRate * releaseMs * 0.001));
        lastReleaseMs = releaseMs;
    }

    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (channels > 1 ? 1 : 0);
        // Both steps are made and one kept by a mask: the signal would mispredict a jump, and then only a
        // multiply, an add and the pick lie between one sample's level and the next. A register's lanes all
        // carry the one envelope, so the compare and the pick are single instructions.
        const auto a = lanesOf<FloatLanes4> (attackCoef), r = lanesOf<FloatLanes4> (releaseCoef);
        const auto fromLevelA = lanesOf<FloatLanes4> (1.0f - attackCoef);
        const auto fromLevelR = lanesOf<FloatLanes4> (1.0f - releaseCoef);
        auto env = lanesOf<FloatLanes4> (envelope);
        for (int i = 0; i < n; ++i)
        {
            const float l = std::abs ((left[i] + right[i]) * 0.5f);
            const FloatLanes4 level { l, l, l, l };
            const FloatLanes4 attack = fromLevelA * level + a * env;
            const FloatLanes4 release = fromLevelR * level + r * env;
            env = lanesPick (level > env, attack, release);
        }
        envelope = env[0];
    }

    cutoffSmoother.setTargetValue (params.value (P::cutoff));
    resonanceSmoother.setTargetValue (params.value (P::resonance));
    const float smoothedCutoff = cutoffSmoother.skip (n);
    const float res = resonanceSmoother.skip (n);

    const float envelopeFactor = std::exp2 (5.0f * params.value (P::envAmount) * envelope);

    params.holdDisplay (P::cutoff, juce::jlimit (20.0f, 20000.0f, smoothedCutoff * envelopeFactor), cutoffDisplayPasses);

    const float nyquistLimit = 0.499f * (float) sampleRate;
    float channelCutoff[2];
    for (int k = 0; k < 2; ++k)
    {
        auto& smoother = channelCutoffSmoothers[k];
        const float target = params.channelValue (P::cutoff, k);
        if (! juce::approximatelyEqual (target, smoother.getTargetValue()))
            smoother.setTargetValue (target);
        const float smoothed = smoother.skip (n);
        channelCutoff[k] = juce::jmin (juce::jlimit (20.0f, 20000.0f, smoothed * envelopeFactor), nyquistLimit);
    }

    const int response = params.truncatedChoice (P::mode);
    const int slopeIndex = params.truncatedChoice (P::slope);
    const int stages = slopeIndex + 1;
    const float driveDb = params.value (P::drive);

    if (channels == 2 && (model == FilterModel::ladder || model == FilterModel::clean))
    {
        float* const left = buffer.getWritePointer (0);
        float* const right = buffer.getWritePointer (1);
        if (model == FilterModel::ladder)
            runLadderPair (left, right, n, response, stages, channelCutoff, res);
        else
            runClean (left, right, n, 0, response, stages, channelCutoff, res);
        flushStates();
        return;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        const float f = channelCutoff[ch];
        switch (model)
        {
            case FilterModel::clean:     runClean (data, nullptr, n, ch, response, stages, &f, res); break;
            case FilterModel::ladder:    runLadder (data, n, ch, response, stages, f, res); break;
            case FilterModel::diode:     runDiode (data, n, ch, response, stages, f, res); break;
            case FilterModel::sallenKey: runSallenKey (data, n, ch, response, stages, f, res, driveDb); break;
            case FilterModel::model101:  runTransconductance (data, n, ch, response, stages, f, res, driveDb); break;
        }
    }

    flushStates();
}

void Filter::setStage (int channel, int index, SvfType type, float f, float q)
{
    svfStages[channel][index].set (type, juce::jlimit (20.0f, 0.499f * (float) sampleRate, f), q, sampleRate);
}

void Filter::runStage (int index, float* data, float* right, int n, int channel) noexcept
{
    if (right != nullptr)
        TptSection::runPair (svfStages[0][index], &svfStages[1][index], data, right, n);
    else
        svfStages[channel][index].run (data, n);
}

void Filter::runClean (float* data, float* right, int n, int channel, int response, int stages, const float* f, float res)
{
    // Each stage's coefficients for the channels it runs: both (channels 0 and 1) with right, else channel alone.
    const auto tune = [&] (int index, SvfType type, float q)
    {
        if (right != nullptr)
        {
            setStage (0, index, type, f[0], q);
            setStage (1, index, type, f[1], q);
        }
        else
            setStage (channel, index, type, f[0], q);
    };

    if (response != 2)
    {
        // The resonance's peak is shared equally among the stages; Q is the one whose peak is that share.
        const float p = std::pow (10.0f, res * 23.9f / (20.0f * (float) stages));
        const float p2 = p * p;
        const float q = std::sqrt ((p2 + std::sqrt (std::max (p2 * p2 - p2, 0.0f))) * 0.5f);
        for (int s = 0; s < stages; ++s)
        {
            tune (s, svfType (response), q);
            runStage (s, data, right, n, channel);
        }
        return;
    }

    const int pairs = juce::jmin (stages, 2);
    const float x = juce::jlimit (0.0f, 1.0f, res) * 5.0f;
    const float q = pairs == 1 ? geometricRead (cleanBandQOnePair, x) : geometricRead (cleanBandQTwoPairs, x);
    for (int p = 0; p < pairs; ++p)
    {
        tune (2 * p, svfType (0), q);
        tune (2 * p + 1, svfType (1), q);
        runStage (2 * p, data, right, n, channel);
        runStage (2 * p + 1, data, right, n, channel);
    }
}

Filter::Ladder& Filter::tuneLadder (int channel, int response, int stages, float f, float res)
{
    auto& ladder = ladders[channel];
    const int ladderMode = response + (stages >= 2 ? 3 : 0);
    if (ladder.mode != ladderMode)
        ladder.setMode (ladderMode);

    if (f != ladder.tunedCutoff)
    {
        ladder.tunedCutoff = f;
        ladder.tunedTransform = std::exp (f * ladder.scaler);
    }
    ladder.cutoffTransform.setTargetValue (ladder.tunedTransform);
    const float r = response == 2 ? 0.7f * res : res;
    ladder.scaledResonance.setTargetValue (0.1f + 0.9f * juce::jlimit (0.0f, 0.98f, r));
    return ladder;
}

void Filter::finishLadder (float* data, float* right, int n, int channel, int response, int stages, const float* f)
{
    if (response == 2)
    {
        for (int ch = right != nullptr ? 0 : channel; ch <= (right != nullptr ? 1 : channel); ++ch)
        {
            const float fc = f[right != nullptr ? ch : 0];
            setStage (ch, 0, svfType (1), 0.65f * fc, sqrtHalf);
            setStage (ch, 1, svfType (0), 1.55f * fc, sqrtHalf);
        }
        for (int s = 0; s < 2; ++s)
            runStage (s, data, right, n, channel);
    }

    runExtraStages (data, right, n, channel, response, stages - 1, f);
}

void Filter::runLadderCores (Ladder& a, Ladder* b, float* left, float* right, int n, FeedbackLines* lines) noexcept
{
    switch (a.mode)
    {
        case 0:  runCores<0> (a, b, left, right, n, lines); break;
        case 1:  runCores<1> (a, b, left, right, n, lines); break;
        case 2:  runCores<2> (a, b, left, right, n, lines); break;
        case 3:  runCores<3> (a, b, left, right, n, lines); break;
        case 5:  runCores<5> (a, b, left, right, n, lines); break;
        default: runCores<4> (a, b, left, right, n, lines); break;
    }
}

void Filter::runLadder (float* data, int n, int channel, int response, int stages, float f, float res)
{
    runLadderCores (tuneLadder (channel, response, stages, f, res), nullptr, data, nullptr, n, feedbackLines + channel);
    finishLadder (data, nullptr, n, channel, response, stages, &f);
}

void Filter::runLadderPair (float* left, float* right, int n, int response, int stages, const float* f, float res)
{
    Ladder& a = tuneLadder (0, response, stages, f[0], res);
    runLadderCores (a, &tuneLadder (1, response, stages, f[1], res), left, right, n, feedbackLines);
    finishLadder (left, right, n, 0, response, stages, f);
}

void Filter::runDiode (float* data, int n, int channel, int response, int stages, float f, float res)
{
    auto& state = nonlinearState[channel];
    const int count = juce::jmin (stages, 4);
    const float k = juce::jmax (2.0f - 2.0f * res, 0.05f);
    const float g = std::tan (juce::MathConstants<float>::pi * f / (float) sampleRate);
    const float h = 1.0f / (1.0f + g * (g + k));
    const float a1 = h * g;
    const float a2 = a1 * g;

    for (int s = 0; s < count; ++s)
    {
        float s1 = state.s1[s], s2 = state.s2[s];
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            const float v = x - s2;
            const float bp = 0.625f * std::tanh (1.6f * (a1 * v + h * s1));
            const float lp = a1 * s1 + s2 + a2 * v;
            s1 = 2.0f * bp - s1;
            s2 = 2.0f * lp - s2;
            data[i] = response == 0 ? lp : (response == 1 ? x - k * bp - lp : bp);
        }
        state.s1[s] = s1;
        state.s2[s] = s2;
    }
}

void Filter::runSallenKey (float* data, int n, int channel, int response, int stages, float f, float res,
                           float driveDb)
{
    struct Stage
    {
        bool lowPass;
        float g, k;
    };

    const float fs = (float) sampleRate;
    const float x = juce::jlimit (0.0f, 1.0f, res) * 10.0f;
    const float pi = juce::MathConstants<float>::pi;
    const float lowG = std::tan (pi * juce::jmin (0.97f * f, 0.49f * fs) / fs);
    const float highG = std::tan (pi * juce::jmin (geometricRead (skHighRatio, x) * f, 0.49f * fs) / fs);
    const Stage low { true, lowG, 1.0f / geometricRead (skLowQ, x) };
    const Stage high { false, highG, 1.0f / geometricRead (skHighQ, x) };

    Stage chain[4];
    int count = 0;
    const int lowCount = juce::jmin (juce::jmax (stages, 1), 3);
    if (response == 1)
    {
        for (int i = 0; i < (stages >= 3 ? 2 : 1); ++i)
            chain[count++] = high;
    }
    else
    {
        if (response == 2)
            chain[count++] = high;
        for (int i = 0; i < lowCount; ++i)
            chain[count++] = low;
    }

    const float j = 0.5f * std::pow (8.0f, driveDb / 24.0f);
    const float inverseJ = 1.0f / j;
    auto& state = nonlinearState[channel];
    float* dry = dryBuffer.getWritePointer (channel);
    const int capacity = dryBuffer.getNumSamples();

    for (int start = 0; start < n; start += capacity)
    {
        const int length = juce::jmin (capacity, n - start);
        float* wet = data + start;
        std::copy (wet, wet + length, dry);

        for (int s = 0; s < count; ++s)
        {
            const auto& st = chain[s];
            const float h = 1.0f / (1.0f + st.g * (st.g + st.k));
            const float hg = h * st.g;
            const float hg2 = hg * st.g;
            float s1 = state.s1[s], s2 = state.s2[s];
            for (int i = 0; i < length; ++i)
            {
                const float in = wet[i];
                const float v = in - s2;
                const float bp = std::tanh (j * (h * s1 + hg * v)) * inverseJ;
                const float lp = hg * s1 + s2 + hg2 * v;
                s1 = 2.0f * bp - s1;
                s2 = 2.0f * lp - s2;
                wet[i] = st.lowPass ? lp : in - st.k * bp - lp;
            }
            state.s1[s] = s1;
            state.s2[s] = s2;
        }

        if (response == 2)
            for (int i = 0; i < length; ++i)
                wet[i] *= 1.12f;

        limit (wet, dry, length, channel, response);
    }
}

void Filter::runTransconductance (float* data, int n, int channel, int response, int stages, float f, float res,
                                  float driveDb)
{
    const float driveGain = dbToGain (driveDb);
    float* dry = dryBuffer.getWritePointer (channel);
    const int capacity = dryBuffer.getNumSamples();

    if (response == 2)
    {
        const float q = 0.51f * std::exp (1.41f * res);
        const float gain = dbToGainOrSilence ((1.0f - std::exp (-3.6f * res)) * 15.0f + driveDb) / (q * q);
        setStage (channel, 0, svfType (2), f, q);
        setStage (channel, 1, svfType (2), f, q);
        auto& first = svfStages[channel][0];
        auto& second = svfStages[channel][1];
        for (int start = 0; start < n; start += capacity)
        {
            const int length = juce::jmin (capacity, n - start);
            float* wet = data + start;
            std::copy (wet, wet + length, dry);
            for (int i = 0; i < length; ++i)
                wet[i] = second.processSample (first.processSample (wet[i])) * gain;
            limit (wet, dry, length, channel, response);
        }
    }
    else
    {
        const bool lowPass = response == 0;
        const float k = lowPass ? 4.25f * res + 2.5f * std::max (res - 0.8f, 0.0f) : 3.9f * res;
        const float inputGain = lowPass ? driveGain * (1.0f + k) : driveGain;
        const float blend = 0.022f * std::pow (driveGain, 1.6f);
        const float bigG = std::tan (juce::MathConstants<float>::pi * f / (float) sampleRate);
        const float u = bigG / (1.0f + bigG);
        const float u2 = u * u, u3 = u2 * u, u4 = u3 * u;
        const float feedbackScale = k * (1.0f - u);
        const float normaliser = 1.0f / (1.0f + k * u4);
        const bool fourPole = stages >= 2;
        float* s = otaState[channel].stage;

        for (int start = 0; start < n; start += capacity)
        {
            const int length = juce::jmin (capacity, n - start);
            float* wet = data + start;
            std::copy (wet, wet + length, dry);
            for (int i = 0; i < length; ++i)
            {
                const float x = wet[i];
                const float in = (x * inputGain - feedbackScale * (u3 * s[0] + u2 * s[1] + u * s[2] + s[3])) * normaliser;
                float y[5];
                y[0] = 3.3333333f * loopTanh (0.3f * in);
                for (int j = 0; j < 4; ++j)
                {
                    const float t = (y[j] - s[j]) * u;
                    y[j + 1] = s[j] + t;
                    s[j] = y[j + 1] + t;
                }
                if (lowPass)
                    wet[i] = fourPole ? y[4] : y[2];
                else
                    wet[i] = fourPole ? blend * x + y[0] - 4.0f * y[1] + 6.0f * y[2] - 4.0f * y[3] + y[4]
                                      : blend * x + y[0] - 2.0f * y[1] + y[2];
            }
            limit (wet, dry, length, channel, response);
        }
    }

    runExtraStages (data, nullptr, n, channel, response, stages - 1, &f);
}

void Filter::runExtraStages (float* data, float* right, int n, int channel, int response, int slopeIndex,
                             const float* f)
{
    // 36 and 48 dB/oct add one or two Butterworth stages after the core.
    if (slopeIndex < 2)
        return;
    for (int s = 0; s < slopeIndex - 1; ++s)
    {
        if (right != nullptr)
        {
            setStage (0, 2 + s, svfType (response), f[0], sqrtHalf);
            setStage (1, 2 + s, svfType (response), f[1], sqrtHalf);
        }
        else
            setStage (channel, 2 + s, svfType (response), f[0], sqrtHalf);
        runStage (2 + s, data, right, n, channel);
    }
}

void Filter::limit (float* wet, const float* dry, int n, int channel, int response) noexcept
{
    auto& state = otaState[channel];
    float dryLevel = state.dryLevel, wetLevel = state.wetLevel;

    if (response == 0)
    {
        for (int i = 0; i < n; ++i)
        {
            const float d = std::abs (dry[i]);
            const float w = std::abs (wet[i]);
            const float cd = d > dryLevel ? peakAttack : peakRelease;
            const float cw = w > wetLevel ? peakAttack : peakRelease;
            dryLevel = (1.0f - cd) * d + cd * dryLevel;
            wetLevel = (1.0f - cw) * w + cw * wetLevel;
            const float ceiling = std::max (dryLevel, 0.4f);
            if (wetLevel > ceiling)
                wet[i] *= ceiling / wetLevel;
        }
    }
    else
    {
        const float c = meanSquareCoef;
        for (int i = 0; i < n; ++i)
        {
            dryLevel = c * dryLevel + (1.0f - c) * dry[i] * dry[i];
            wetLevel = c * wetLevel + (1.0f - c) * wet[i] * wet[i];
            const float ceiling = std::max (dryLevel, 0.080089f);
            if (wetLevel > ceiling)
                wet[i] *= std::sqrt (ceiling / wetLevel);
        }
    }

    state.dryLevel = dryLevel;
    state.wetLevel = wetLevel;
}

void Filter::flushStates() noexcept
{
    for (auto& channel : svfStages)
        for (auto& stage : channel)
        {
            flushTiny (stage.s1);
            flushTiny (stage.s2);
        }
    for (auto& ladder : ladders)
        for (auto& v : ladder.s)
            flushTiny (v);
    for (auto& ota : otaState)
    {
        for (auto& v : ota.stage)
            flushTiny (v);
        flushTiny (ota.dryLevel);
        flushTiny (ota.wetLevel);
    }
    for (auto& state : nonlinearState)
        for (int i = 0; i < 4; ++i)
        {
            flushTiny (state.s1[i]);
            flushTiny (state.s2[i]);
        }
    flushTiny (envelope);
}
} // namespace lumvar
