#include "effects/character/ThrobEffect.h"

#include "core/ParameterIds.h"
#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "dsp/FastMath.h"
#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "effects/character/ThrobShapes.h"
#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumvar
{
const juce::StringArray& analogStyleNames()
{
    static const juce::StringArray names { "Digital", "Clean", "Fat", "Squash", "Dirt", "Crunch", "Shred", "Pump",
                                           "Op-Amp" };
    return names;
}

const juce::StringArray& ThrobEffect::shapeNames()
{
    static const juce::StringArray names { "Soft Square", "Inv Square", "Pulse", "Inv Pulse", "Saw Up", "Saw Down",
                                           "Amp 1", "Amp 2", "Amp 3", "Amp 4", "Amp 5", "Amp 6", "Sine", "Triangle",
                                           "Ramp Up", "Ramp Down", "Trapezoid", "Square", "Custom" };
    return names;
}

const juce::StringArray& ThrobEffect::rhythmNames()
{
    static const juce::StringArray names { "1/64", "1/32", "1/16", "1/8", "1/4", "3/8", "1/2", "1 Bar", "2 Bars",
                                           "4 Bars", "8 Bars", "12 Bars", "16 Bars" };
    return names;
}

namespace
{
using namespace params;

juce::String rateText (float v) { return decimals (v, 1) + " BPM"; }
juce::String percentText (float v) { return whole (100.0f * v) + " %"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String rateModText (float v) { return decimals (v, 2); }

juce::String grooveText (float v)
{
    if (v == 0.0f)
        return "0";
    return juce::String (v > 0.0f ? "Swing " : "Shuffle ") + whole (400.0f * std::abs (v)) + " %";
}

juce::String feelText (float v)
{
    if (v == 0.0f)
        return "0";
    return juce::String (v > 0.0f ? "Drag " : "Rush ") + whole (200.0f * std::abs (v)) + " %";
}

// The follower's times: 0.1 ms to 5 s.
juce::String timeText (float v)
{
    const auto ms = 0.1f * std::pow (50000.0f, unit01 (v));
    return (ms < 10.0f ? decimals (ms, 1) : whole (ms)) + " ms";
}

// The 18 leading rows, then the first 64 custom points, the custom mode, the other 192 points and the switch.
const Row leadingRows[] = {
    //       id          label        start    end     step    default
    choice ("shape",     "Shape",     ThrobEffect::shapeNames(), 12),
    choice ("rhythm",    "Rhythm",    ThrobEffect::rhythmNames(), 3),
    toggle ("sync",      "Sync", true),
    linear ("rate",      "Rate",       30.0f, 240.0f, 0.01f,  120.0f, rateText),
    linear ("depth",     "Depth",       0.0f,   1.0f, 0.001f,   0.8f, percentText),
    linear ("groove",    "Groove",    -0.25f,  0.25f, 0.001f,   0.0f, grooveText),
    linear ("accent",    "Accent",    -20.0f,  20.0f, 0.01f,    0.0f, decibelText),
    linear ("width",     "Width",       0.0f,   1.0f, 0.001f,   0.0f, percentText),
    linear ("feel",      "Feel",       -0.5f,   0.5f, 0.001f,   0.0f, feelText),
    choice ("style",     "Style",     analogStyleNames(), 4),
    linear ("input",     "Input",     -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    linear ("output",    "Output",    -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    choice ("dynMode",   "Dynamics",  { "Env", "Gate" }, 0),
    linear ("threshold", "Threshold", -80.0f,   0.0f, 0.01f,  -20.0f, decibelText),
    linear ("attack",    "Attack",      0.0f,   1.0f, 0.001f,   0.8f, timeText),
    linear ("release",   "Release",     0.0f,   1.0f, 0.001f,   0.8f, timeText),
    linear ("rateMod",   "Rate Mod",   -6.0f,   6.0f, 0.01f,    0.0f, rateModText),
    linear ("depthMod",  "Depth Mod",  -1.0f,   1.0f, 0.001f,   0.0f, percentText),
};

enum class P
{
    shape, rhythm, sync, rate, depth, groove, accent, width, feel, style, input, output, dynMode, threshold,
    attack, release, rateMod, depthMod, custom0, cstep = custom0 + 64, cpoints, custom64, enabled = custom64 + 192,
    count
};

// Where custom point i sits among the rows.
int customRow (int i) { return i < 64 ? (int) P::custom0 + i : (int) P::custom64 + i - 64; }

// One raised-cosine cycle over the 64 points of the shortest custom shape; the points that only
// the longer shapes use start fully open.
float customDefault (int i)
{
    if (i < 64)
        return 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / 64.0f);
    return 1.0f;
}

const std::vector<Row>& allRows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> r (std::begin (leadingRows), std::end (leadingRows));
        auto addPoints = [&r] (int first, int end) {
            for (int i = first; i < end; ++i)
                r.push_back (linear ("c" + juce::String (i), "Custom " + juce::String (i + 1), 0.0f, 1.0f, 0.001f,
                                     customDefault (i), percentText));
        };
        addPoints (0, 64);
        r.push_back (toggle ("cstep", "Custom Steps", false));
        r.push_back (choice ("cpoints", "Custom Points", { "64", "128", "256" }, 0));
        addPoints (64, ThrobEffect::numCustomPoints);
        r.push_back (toggle ("enabled", "On", true));
        jassert (r.size() == (size_t) P::count);
        return r;
    }();
    return rows;
}

constexpr double throbRhythmBeats[13] = { 0.0625, 0.125, 0.25, 0.5, 1, 1.5, 2, 4, 8, 16, 32, 48, 64 };

// The envelope is 1 at 25 dB above the threshold: 10^1.25 - 1.
constexpr float envelopeSpan = 16.7827941f;

// 20 log10 (x) = 6.0206 log2 (x), and 10^(dB / 20) = 2^(0.166096 dB): one log2 gives the level in dB and the
// bias power both.
constexpr float dbPerOctave = 6.02059991f, octavesPerDb = 0.166096405f;

// floor for the clock's phases, which stay far inside the range of a 64-bit integer.
double floorOf (double x) noexcept
{
    const double t = (double) (std::int64_t) x;
    return t > x ? t - 1.0 : t;
}

// Where an interpolated table read takes its two entries, and the weight of the second. The reads are split from
// the arithmetic around them, so that it runs several samples at a time in passes of its own.
struct Tap
{
    int lo, hi;
    float weight;
};

inline float blend (const float* table, Tap t) noexcept
{
    return table[t.lo] + (table[t.hi] - table[t.lo]) * t.weight;
}

// The shaper rows at x, held beyond +-8.
inline Tap shaperTap (float x) noexcept
{
    float position = (x * (1.0f / 16.0f) + 0.5f) * 1024.0f;
    position = position > 0.0f ? std::min (position, 1024.0f) : 0.0f;   // not finite reads the bottom
    const int n = std::min ((int) position, 1023);
    return { n, n + 1, position - (float) n };
}

float readShaper (const float* row, float x) noexcept { return blend (row, shaperTap (x)); }

// The drawn shapes' rows at a phase 0..1, the last position interpolating towards the first.
inline Tap rowTap (double frac) noexcept
{
    double e = frac * throb::shapeLength;
    e = e >= 0.0 && e < throb::shapeLength ? e : 0.0;   // a phase that is not finite reads position 0
    const int i = (int) e;
    return { i, (i + 1) & (throb::shapeLength - 1), (float) (e - i) };
}

float readRow (const float* row, double frac) noexcept { return blend (row, rowTap (frac)); }

// As juce::jlimit (0, 1, x), a NaN included, in selects that vectorise.
inline float clamp01 (float x) noexcept
{
    const float below = 1.0f < x ? 1.0f : x;
    return x < 0.0f ? 0.0f : below;
}

// A custom shape's first f points at a phase 0..1; the blend of the two is then clamped to 0..1.
inline Tap customTap (double frac, int f) noexcept
{
    double x = frac * f;
    x = x >= 0.0 && x < (double) f ? x : 0.0;   // a phase that is not finite reads the first point
    const int i = (int) x;
    return { i, i + 1 < f ? i + 1 : 0, (float) (x - i) };
}

// In step mode each point holds for seven eighths of its span and glides to the next over the last eighth.
inline float stepWeight (float t) noexcept { return clamp01 ((t - 0.875f) * 8.0f); }

float readCustom (const float* values, double frac, bool stepMode, int f) noexcept
{
    auto tap = customTap (frac, f);
    tap.weight = stepMode ? stepWeight (tap.weight) : tap.weight;
    return clamp01 (blend (values, tap));
}

// Recurrences run in the lanes of a register, both channels side by side in lanes 0 and 1: each lane's arithmetic is
// that of the scalar form, and a select between vectors stays a select, never a branch on noise.
using Lanes = FloatLanes4;
using LaneBits = UintLanes<4>;

inline Lanes magnitude (Lanes x) noexcept
{
    return (Lanes) ((LaneBits) x & 0x7fffffffu);
}

// The rate factor at rate mod r for each of m envelopes v: 2^(a v^q), with a and q from r; 1 for r = 0 or v of 0
// or less (or not a number).
inline void rateFactors (float r, const float* v, float* out, int m) noexcept
{
    if (r == 0.0f)
    {
        std::fill (out, out + m, 1.0f);
        return;
    }
    const float a = r > 0.0f ? 2.7f * std::min (r / 3.0f, 1.0f) : -1.1f * (-r / 6.0f);
    const float q = r > 0.0f ? 0.6f : 1.1f;
    for (int i = 0; i < m; ++i)
    {
        const float factor = exp2Coarse (a * exp2Coarse (q * log2Coarse (v[i])));
        out[i] = v[i] > 0.0f ? factor : 1.0f;
    }
}

// The samples worked out together, pass by pass: the clock and gate targets, then each channel's style stage.
constexpr int stretchLength = 64;

/** A stretch of table reads: the taps, worked out in a pass of their own, then the reads and their blends. */
struct TapRun
{
    int lo[stretchLength], hi[stretchLength];
    float weight[stretchLength], a[stretchLength], b[stretchLength];

    void set (int i, Tap t) noexcept
    {
        lo[i] = t.lo;
        hi[i] = t.hi;
        weight[i] = t.weight;
    }

    /** out[i] = the blend of sample i's two entries of the table, as `blend` gives it. */
    void blendInto (const float* table, float* out, int m) noexcept
    {
        for (int i = 0; i < m; ++i)
        {
            a[i] = table[lo[i]];
            b[i] = table[hi[i]];
        }
        for (int i = 0; i < m; ++i)
            out[i] = a[i] + (b[i] - a[i]) * weight[i];
    }
};

} // namespace

void ThrobEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Throb", allRows());
}

double ThrobEffect::rhythmBeats (int rhythm) noexcept { return throbRhythmBeats[juce::jlimit (0, 12, rhythm)]; }

float ThrobEffect::shapeValue (int shape, double phase, const float* values, bool stepMode, int count) noexcept
{
    const double frac = phase - floorOf (phase);
    if (shape >= customShape)
    {
        if (values == nullptr)
            return 1.0f;
        return readCustom (values, frac, stepMode, juce::jlimit (2, numCustomPoints, count));
    }
    return readRow (throb::shapeTable()[(size_t) std::max (shape, 0)].data(), frac);
}

float ThrobEffect::rateFactor (float r, float v) noexcept
{
    float factor = 1.0f;
    rateFactors (r, &v, &factor, 1);
    return factor;
}

float ThrobEffect::styleGainDb (int style, float levelDb) noexcept
{
    return throb::Knee (throb::styleTable[juce::jlimit (1, throb::styleRows, style) - 1]).gainDb (levelDb);
}

float ThrobEffect::shapeStyle (int style, float x) noexcept
{
    return readShaper (throb::shaperTable()[(size_t) (juce::jlimit (1, throb::styleRows, style) - 1)].data(), x);
}

ThrobEffect::ThrobEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempoProvider)
    : params (engine, prefix, allRows()), tempo (tempoProvider)
{
    const int slot = slotIndexOf (prefix);
    if (slot >= 0 && slot < numSlots)
    {
        phaseDisplay = &engine.indicators[(size_t) slot].values[0];
        rateDisplay = &engine.indicators[(size_t) slot].values[1];
    }
    throb::shapeTable();   // built here, on the message thread, never first on the audio thread
    throb::shaperTable();
    prepare (48000.0, 0);
}

void ThrobEffect::prepare (double newSampleRate, int)
{
    state.prepare (newSampleRate, params.value (P::input), params.value (P::output));
}

void ThrobEffect::reset() { state.reset (params.value (P::input), params.value (P::output)); }

inline double ThrobEffect::stepPhase (const Gate& gate, double p, double& accent) noexcept
{
    // The pair's number k: the pair starts at step 2k, and it opens a group of eight when k is a multiple of 4.
    // Both sides of each choice are worked out, so that the selects vectorise.
    const double half = p * 0.5;
    const auto whole = (std::int64_t) half;
    const std::int64_t k = whole - ((double) whole > half ? 1 : 0);
    const double x = p - 2.0 * (double) k;
    const bool second = x >= gate.b.swingSplit;
    const double late = (x - gate.b.swingSplit) * gate.b.secondScale, early = x * gate.b.firstScale;
    const double stepPhase = second ? late : early;
    const bool firstOfEight = ((k & 3) == 0) & ! second;
    accent = firstOfEight ? gate.b.firstAccent : gate.b.otherAccent;

    // The warped phase lies in 0 .. 1 but for a rounding step.
    return stepPhase >= 1.0 ? stepPhase - 1.0 : stepPhase;
}

inline void ThrobEffect::readShape (const Gate& gate, const double* fractions, float* out, int m) noexcept
{
    TapRun taps;
    if (gate.row != nullptr)
    {
        for (int i = 0; i < m; ++i)
            taps.set (i, rowTap (fractions[i]));
        taps.blendInto (gate.row, out, m);
    }
    else if (gate.custom == nullptr)
        std::fill (out, out + m, 1.0f);
    else
    {
        for (int i = 0; i < m; ++i)
            taps.set (i, customTap (fractions[i], gate.b.count));
        if (gate.b.stepMode)
            for (int i = 0; i < m; ++i)
                taps.weight[i] = stepWeight (taps.weight[i]);
        taps.blendInto (gate.custom, out, m);
        for (int i = 0; i < m; ++i)
            out[i] = clamp01 (out[i]);
    }
}

void ThrobEffect::process (juce::AudioBuffer<float>& buffer) { run (buffer); }

// The block's work is a kernel, one build per instruction set; the file is built without contraction, so every
// build gives the baseline's bits.
void ThrobEffect::run (juce::AudioBuffer<float>& buffer)
{
    runKernel ([&] () {
        juce::ScopedNoDenormals noDenormals;
        const int n = buffer.getNumSamples();
        const int channels = juce::jmin (2, buffer.getNumChannels());
        if (n <= 0 || channels == 0)
            return;

        const throb::Block b ({ params.value (P::shape), params.value (P::rhythm), params.value (P::sync),
                                params.value (P::rate), params.value (P::depth), params.value (P::groove),
                                params.value (P::accent), params.value (P::width), params.value (P::feel),
                                params.value (P::style), params.value (P::input), params.value (P::output),
                                params.value (P::dynMode), params.value (P::threshold), params.value (P::attack),
                                params.value (P::release), params.value (P::rateMod), params.value (P::depthMod),
                                params.value (P::cstep), params.value (P::cpoints) },
                              state.sampleRate, tempo.bpm.load (std::memory_order_relaxed));
        Gate gate { b };
        if (b.shape == customShape)
        {
            for (int i = 0; i < numCustomPoints; ++i)
                customValues[(size_t) i] = i < b.count ? params.value (customRow (i)) : 0.0f;
            gate.custom = customValues.data();
        }
        else
            gate.row = throb::shapeTable()[(size_t) b.shape].data();

        const bool sync = b.sync;
        const double beats = b.beats, stepsPerSecond = b.stepsPerSecond;
        const float depth = b.depth;
        const double halfWidth = b.halfWidth, feel = b.feel;
        const bool styled = b.styled;
        const throb::Knee knee = b.knee;
        const float* shaper = b.shaper;
        const float makeUp = b.makeUp, styleAttack = b.styleAttack, styleRelease = b.styleRelease;
        const bool driveByOutput = b.driveByOutput;
        const float biasAmount = b.biasAmount, biasExponent = b.biasExponent;
        const bool blockBeforeBias = b.blockBeforeBias;
        const bool gateMode = b.gateMode;
        const float threshold = b.threshold, overThreshold = b.overThreshold;
        const float followAttack = b.followAttack, followRelease = b.followRelease;
        const float rateMod = b.rateMod, depthMod = b.depthMod;
        const bool dynamics = b.dynamics;

        const Lanes followRise { styleAttack, styleAttack, followAttack, 0.0f };
        const Lanes followFall { styleRelease, styleRelease, followRelease, 0.0f };
        const Lanes followCeiling = Lanes {} + 1000.0f;
        const Lanes envelopeRise = Lanes {} + followAttack, envelopeFall = Lanes {} + followRelease;

        state.inputGain.setTargetValue (b.inputGain);
        state.outputGain.setTargetValue (b.outputGain);

        const float lastFactor = rateFactor (rateMod, state.envelope);
        if (sync && tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed)
            && std::abs (lastFactor - 1.0f) <= 0.001f)
            state.phase = tempo.ppq.load (std::memory_order_relaxed) / beats;

        if (phaseDisplay != nullptr)
        {
            phaseDisplay->store ((float) (state.phase - std::floor (state.phase)), std::memory_order_relaxed);
            rateDisplay->store ((float) (lastFactor * stepsPerSecond), std::memory_order_relaxed);
        }

        const double stepIncrement = stepsPerSecond / state.sampleRate;
        float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };

        // The running state lives in locals for the block: the compiler cannot keep members in registers across the
        // stores to the buffer, which might alias them.
        double ph = state.phase;
        float level = state.dynLevel, env = state.envelope;
        auto levels = state.styleLevel, gains = state.gateGain;
        auto dcA = state.blockerA, dcB = state.blockerB;
        const float dc = state.dcCoefficient, smooth = state.smoothing;

        for (int start = 0; start < n; start += stretchLength)
        {
            const int m = std::min (stretchLength, n - start);
            float targets[2][stretchLength], inGains[stretchLength], outGains[stretchLength], depths[stretchLength];
            double positions[stretchLength];

            // The gain ramps.
            for (auto [ramp, gainsOut] : { std::pair { &state.inputGain, inGains }, std::pair { &state.outputGain, outGains } })
            {
                if (ramp->isSmoothing())
                    for (int i = 0; i < m; ++i)
                        gainsOut[i] = ramp->getNextValue();
                else
                    std::fill (gainsOut, gainsOut + m, ramp->getTargetValue());
            }

            // The followers are the recurrences before the clock and the curve: the style levels of both channels
            // after the input gain in lanes 0 and 1, the dynamics level of the raw input in lane 2.
            const bool stereo = channels > 1;
            float xs[2][stretchLength], follow[2][stretchLength], dynamicLevels[stretchLength];
            if (styled || dynamics)
            {
                Lanes held { levels[0], levels[1], level, 0.0f };
                for (int i = 0; i < m; ++i)
                {
                    const float inLeft = io[0][start + i], inRight = io[channels - 1][start + i];
                    const Lanes x = Lanes { inLeft, inRight, 0.0f, 0.0f } * inGains[i];
                    Lanes target = magnitude (x);
                    target[2] = std::max (std::abs (inLeft), std::abs (inRight));
                    // A level no signal reaches (a non-finite sample among them) would hold the followers for
                    // seconds, or for good: they take at most a loud one.
                    target = target < followCeiling ? target : followCeiling;
                    held = held + (target - held) * (target > held ? followRise : followFall);
                    xs[0][i] = x[0];
                    xs[1][i] = x[1];
                    follow[0][i] = held[0];
                    follow[1][i] = held[1];
                    dynamicLevels[i] = held[2];
                }
                if (styled)
                {
                    levels[0] = held[0];
                    if (stereo)
                        levels[1] = held[1];
                }
                if (dynamics)
                    level = held[2];
            }

            // The envelope, the depth and the rate factor then depend on nothing from the sample before (but for the
            // envelope's own follower in "Gate" mode).
            double steps[stretchLength];
            if (dynamics)
            {
                float envs[stretchLength];
                if (gateMode)
                {
                    Lanes e { env, 0.0f, 0.0f, 0.0f };
                    for (int i = 0; i < m; ++i)
                    {
                        const Lanes target = Lanes {} + (dynamicLevels[i] > threshold ? 1.0f : 0.0f);
                        e = e + (target - e) * (target > e ? envelopeRise : envelopeFall);
                        envs[i] = e[0];
                    }
                }
                else
                    for (int i = 0; i < m; ++i)
                        envs[i] = clamp01 ((dynamicLevels[i] * overThreshold - 1.0f) * (1.0f / envelopeSpan));
                env = envs[m - 1];
                if (depthMod >= 0.0f)
                    for (int i = 0; i < m; ++i)
                        depths[i] = depth * (1.0f - (1.0f - envs[i]) * depthMod);
                else
                    for (int i = 0; i < m; ++i)
                        depths[i] = depth * (1.0f + depthMod * envs[i]);
                float factors[stretchLength];
                rateFactors (rateMod, envs, factors, m);
                for (int i = 0; i < m; ++i)
                    steps[i] = factors[i] * stepIncrement;
            }
            else
            {
                std::fill (depths, depths + m, depth);
                std::fill (steps, steps + m, stepIncrement);   // a factor of 1, to the bit
            }

            // The step clock.
            for (int i = 0; i < m; ++i)
            {
                ph += steps[i];
                positions[i] = ph - feel;
            }
            // The gate targets depend on nothing from the sample before: where each sample sits in its step first,
            // then the shape there, then the gains from them, each several samples at a time.
            const int shapes = channels > 1 && halfWidth > 0.0 ? 2 : 1;
            double accents[2][stretchLength], fractions[2][stretchLength];
            for (int i = 0; i < m; ++i)
                fractions[0][i] = stepPhase (gate, positions[i], accents[0][i]);
            if (shapes > 1)
                for (int i = 0; i < m; ++i)
                    fractions[1][i] = stepPhase (gate, positions[i] + halfWidth, accents[1][i]);
            for (int ch = 0; ch < shapes; ++ch)
                readShape (gate, fractions[ch], targets[ch], m);
            for (int ch = 0; ch < shapes; ++ch)
            {
                float* const t = targets[ch];
                for (int i = 0; i < m; ++i)
                    t[i] = (1.0f - (1.0f - t[i]) * depths[i]) * (float) accents[ch][i];
                if (! gate.b.bias)
                    for (int i = 0; i < m; ++i)
                        t[i] = t[i] * (1.0f - gate.b.floor) + gate.b.floor;
                else
                    for (int i = 0; i < m; ++i)
                    {
                        // (1 - a)^20 pulls a fully closed gate down to the closed floor.
                        const float a = t[i];
                        const float c = 1.0f - (a < 0.0f ? 0.0f : (1.0f < a ? 1.0f : a));
                        const float c2 = c * c, c4 = c2 * c2, c16 = c4 * c4 * c4 * c4;
                        t[i] = (a * (1.0f - gate.b.floor) + gate.b.floor) - c16 * c4 * gate.b.closedDrop;
                    }
            }
            if (shapes == 1)
                std::copy (targets[0], targets[0] + m, targets[1]);

            if (! styled)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    float* const out = io[ch] + start;
                    auto& g = gains[(size_t) ch];
                    for (int i = 0; i < m; ++i)
                    {
                        const float x = inGains[i] * out[i];
                        g += (targets[ch][i] - g) * smooth;
                        out[i] = (x * g) * outGains[i];
                    }
                }
                continue;
            }

            // From the style levels, the dB level, the gain computer, the curve and the bias depend on nothing from
            // the sample before, so those loops run several samples at a time.
            float shaped[2][stretchLength], offsets[2][stretchLength];
            for (int ch = 0; ch < channels; ++ch)
            {
                float* const drive = shaped[ch];
                for (int i = 0; i < m; ++i)
                {
                    const float followed = follow[ch][i];
                    const float log = log2Coarse (followed);
                    const float octaves = followed > 0.0f ? log : -1000.0f;
                    const float levelDb = std::max (dbPerOctave * octaves, -120.0f);
                    // At 0 dB of gain the power is exactly 1.
                    drive[i] = exp2Coarse (octavesPerDb * knee.gainDb (levelDb));
                }
                // The "Output" knob drives the shaper of some styles.
                for (int i = 0; i < m; ++i)
                    drive[i] = (driveByOutput ? outGains[i] : 1.0f) * drive[i] * xs[ch][i];
                TapRun taps;
                for (int i = 0; i < m; ++i)
                    taps.set (i, shaperTap (drive[i]));
                taps.blendInto (shaper, drive, m);
                for (int i = 0; i < m; ++i)
                    drive[i] *= makeUp;
                if (gate.b.bias)
                    for (int i = 0; i < m; ++i)
                    {
                        const float followed = follow[ch][i];
                        const float offset = biasAmount * exp2Coarse (biasExponent * log2Coarse (followed));
                        offsets[ch][i] = followed > 0.0f ? offset : 0.0f;
                    }
            }

            // The DC blockers and the gate gains. Lane 1 of a mono buffer repeats lane 0.
            const int right = stereo ? 1 : 0;
            DcBlockerOf<Lanes> blockA { { dcA[0].in, dcA[1].in, 0.0f, 0.0f }, { dcA[0].out, dcA[1].out, 0.0f, 0.0f } };
            DcBlockerOf<Lanes> blockB { { dcB[0].in, dcB[1].in, 0.0f, 0.0f }, { dcB[0].out, dcB[1].out, 0.0f, 0.0f } };
            Lanes g { gains[0], gains[1], 0.0f, 0.0f };
            const auto gated = [&] (Lanes y, int i) noexcept {
                g = g + (Lanes { targets[0][i], targets[1][i], 0.0f, 0.0f } - g) * smooth;
                return y * g;
            };
            const auto store = [&] (Lanes y, int i) noexcept {
                io[0][start + i] = y[0];
                if (stereo)
                    io[1][start + i] = y[1];
            };
            if (! gate.b.bias)
                for (int i = 0; i < m; ++i)
                    store (gated (blockA.process (Lanes { shaped[0][i], shaped[right][i], 0.0f, 0.0f }, dc), i), i);
            else if (blockBeforeBias)
                for (int i = 0; i < m; ++i)
                {
                    const Lanes y = blockA.process (Lanes { shaped[0][i], shaped[right][i], 0.0f, 0.0f }, dc)
                                    + Lanes { offsets[0][i], offsets[right][i], 0.0f, 0.0f };
                    store (blockB.process (gated (y, i), dc), i);
                }
            else
                for (int i = 0; i < m; ++i)
                {
                    const Lanes y = Lanes { shaped[0][i], shaped[right][i], 0.0f, 0.0f }
                                    + Lanes { offsets[0][i], offsets[right][i], 0.0f, 0.0f };
                    store (blockA.process (gated (y, i), dc), i);
                }
            for (int ch = 0; ch < channels; ++ch)
            {
                dcA[(size_t) ch] = { blockA.in[ch], blockA.out[ch] };
                dcB[(size_t) ch] = { blockB.in[ch], blockB.out[ch] };
                gains[(size_t) ch] = g[ch];
            }
            if (! driveByOutput)
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < m; ++i)
                        io[ch][start + i] *= outGains[i];
        }

        state.phase = ph;
        state.dynLevel = level;
        state.envelope = env;
        state.styleLevel = levels;
        state.gateGain = gains;
        state.blockerA = dcA;
        state.blockerB = dcB;

        if (state.phase > 1.0e6)
            state.phase -= 16.0 * std::floor (state.phase / 16.0);
    });
}
} // namespace lumvar
