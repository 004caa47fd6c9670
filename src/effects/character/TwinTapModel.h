#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/Biquad.h"

#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace lumvar
{
namespace params
{
struct Row;
}

/** The twin tap's second-order section. */
using TapBiquad = Biquad<float>;
/** Its first-order section, in direct form I. */
using TapFirstOrder = FirstOrderDirect<float>;

/** A float ring read back by Lagrange interpolation. */
struct TapLine
{
    std::vector<float> buffer;
    int mask = 0;
    int w = 0;

    /** n (a power of two) zeros. */
    void size (int n);
    void clear() noexcept;
    void write (float x) noexcept
    {
        buffer[(size_t) w] = x;
        w = (w + 1) & mask;
    }
    /** The value written x (>= 1) samples before the most recent one. */
    float read (float x) const noexcept;
    /** What read (x) gives with the write index at writeIndex. */
    float readAt (float x, int writeIndex) const noexcept;

    /** The eight-point read's weights at a fraction f, for the nodes k = i - 3 .. i + 4 in turn. */
    using Weights = std::array<float, 8>;
    static Weights weightsAt (float f) noexcept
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
    /** The eight-point read at i + f (i >= 3) with the weights of f. */
    [[gnu::always_inline]] float readWith (const Weights& c, int i, int writeIndex) const noexcept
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
};

/** The running total of the VCO's increments, stamped on every written sample, so that a read position can be
    found by its warped age. Kept in double precision: it runs for hours without renormalising. */
struct WarpTimeline
{
    std::vector<double> stamps;
    double total = 0.0;
    int hint = 1;

    /** n (the lines' length) zeros. */
    void size (int n);
    void clear() noexcept;
    void record (int index) noexcept { stamps[(size_t) index] = total; }
    float find (float target, int writeIndex, int mask, int limit) noexcept;
    /** find, for a loop to inline; each age the search needs is worked out once. */
    [[gnu::always_inline]] float findInline (float target, int writeIndex, int mask, int limit) noexcept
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
};

/**
    The twin tap as a model: its parameters and knob maps, the tap times, the compander and write clip, the routings
    and every filter's design. Pure functions and plain filter sets, shared by the effect and its reference; the
    pictures read the tap times and loop gains from here.
*/
struct TwinTapModel
{
    enum class P
    {
        unitA, timeA, beatsA, unitB, timeB, beatsB, link, adjust, multiply, inLevel, autoGain, algorithm, fbA, fbB,
        outA, outB, depth, rate, freeze, rolloff, highCut, lowCut, panA, panB, phaseA, phaseB, vcoA, vcoB, shape,
        flipA, flipB, enabled, count
    };
    enum Algorithm { classic, parallel, reverb, series, crissCross, pingPong };

    static void addParameters (params::Layout& layout, const juce::String& prefix);
    static std::span<const params::Row> parameterRows();
    /** The six routings between the two taps, shared by every slot. */
    static const juce::StringArray& algorithmNames();

    /** A time knob in milliseconds: 0 at 0, 8000 at 1. */
    static float knobToMs (float v);
    /** The VCO amount of a knob, 0 to 1 along a fitted curve. */
    static float vcoCurve (float v);
    /** The low cut's corner: 0.1 Hz to 1000 Hz. */
    static float lowCutHz (float v);
    static juce::String frequencyText (float hz);
    /** Left and right gains of a pan knob. */
    static std::array<float, 2> panGains (float v);
    /** {corner Hz, amount} of the high-cut knob. */
    static std::array<float, 2> highCutResponse (float v);
    static float compand (float x) noexcept;
    /** What a line stores: a soft clip to +-0.636. */
    static float writeClip (float v) noexcept
    {
        if (std::abs (v) < 0.66f)
            return juce::jlimit (-0.636f, 0.636f, v - 0.08f * v * v * v);
        return v < 0.0f ? -0.636f : 0.636f;
    }
    /** The VCO's wave (shape 0 triangle, 1 square, 2 sine, 3 ramp up, 4 ramp down) at a phase 0..1. */
    static float vcoWave (int shape, double phase) noexcept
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

    /** One tap's delay in seconds from its knobs: "beats" (0..1 spans 4.072 beats) when counting in beats, else
        the "time" knob; then "adjust" and the "multiply" index (0..3) applied. */
    static double periodSeconds (bool inBeats, float timeKnob, float beatsKnob, float adjust, int multiply,
                                 double bpm) noexcept;
    /** A feedback knob's loop gain, 1.25 at full travel. */
    static float loopGain (float knob) noexcept;

    /** The compander's gain read from a table by Horner's rule; built once, at the first call. */
    struct CompanderTable
    {
        static constexpr int perUnit = 128;
        static constexpr float top = 16.0f;
        std::array<float, (size_t) (16 * perUnit + 4)> gain {};
        std::array<std::array<double, 4>, (size_t) (16 * perUnit)> cubic {};

        CompanderTable();
        double at (float r) const noexcept
        {
            const float p = r * (float) perUnit;
            const int i = (int) p;
            const double f = p - (float) i;
            const auto& c = cubic[(size_t) i];
            return c[0] + f * (c[1] + f * (c[2] + f * c[3]));
        }
    };
    static const CompanderTable& companderTable();
    static float compandWith (const CompanderTable& table, float x) noexcept
    {
        const float r = std::abs (x) / 2.85f;
        if (r < 0.001f)
            return x;
        if (r < CompanderTable::top)
            return (float) (x * table.at (r));
        return x / std::pow (1.0f + std::pow (r, 2.777f), 0.36010084f);
    }

    /** The inputs of lines A and B from the taps' feedback a and b, their gains and the input x. */
    static void route (int algorithm, bool link, float gainA, float gainB, float a, float b, float x, float& inA,
                       float& inB) noexcept
    {
        switch (algorithm)
        {
            case classic:    inA = gainA * a + x + (link ? gainB * b : 0.0f); inB = 0.0f; break;
            case parallel:   inA = gainA * a + x; inB = gainB * b + x; break;
            case reverb:     inA = gainB * (0.59f * b + 0.81f * a) + x; inB = gainB * (0.59f * a - 0.81f * b) + x; break;
            case series:     inA = gainA * a + x; inB = gainB * b + a; break;
            case crissCross: inA = gainB * b + x; inB = gainA * a + x; break;
            default:         inA = gainB * b + x; inB = a; break;
        }
    }

    /** High-pass, the low-pass mixed in by the high-cut amount, shelf, and a one-pole low-pass when it is on. */
    struct ToneChain
    {
        TapFirstOrder highPass, lowPass, shelf, onePole;
        [[gnu::always_inline]] float process (float x, float amount, bool onePoleOn) noexcept
        {
            const float y = highPass.process (x);
            const float z = lowPass.process (y);
            const float v = shelf.process (y + amount * (z - y));
            return onePoleOn ? onePole.process (v) : v;
        }
        void clear() noexcept;
    };
    /** The elliptic low-pass, pre-emphasis, compander, de-emphasis, then the extra low-pass and equalisers. */
    struct WriteChain
    {
        TapBiquad elliptic[4];
        TapFirstOrder preEmphasis, deEmphasis;
        TapBiquad extraLowPass, eq1, eq2;
        float process (float x, bool extraOn, bool eqOn) noexcept;
        void clear() noexcept;
    };
    /** Every filter of the effect and what their design sets: the resampling sections at the full rate, the
        feedback and write chains at the internal rate, the output rolloff, and the group delays the taps lose. */
    struct Filters
    {
        TapBiquad decimation[4], interpolationL[4], interpolationR[4];
        ToneChain feedbackA, feedbackB, rolloffL, rolloffR;
        WriteChain writeA, writeB;
        float highCutAmount = 0.0f;
        bool extraLowPassOn = true, equalisersOn = false, feedbackOnePoleOn = true, outputOnePoleOn = true;
        float gdFilters = 0.0f, gdResample = 0.0f;

        /** Every section's state to 0. */
        void clear() noexcept;
        /** One full-rate output pair from the taps' last values and their output gains: panned, back to the full
            rate through the interpolation (zero-stuffed, clockFactor times louder) when the clock runs slower,
            then the rolloff when it is on the output. */
        [[gnu::always_inline]] void output (float lastA, float lastB, float gainA, float gainB, bool ran, int clockFactor,
                                            bool rolloffOutput, const std::array<float, 2>& panA,
                                            const std::array<float, 2>& panB, float& l, float& r) noexcept
        {
            if (clockFactor == 1)
            {
                const float a = gainA * lastA, b = gainB * lastB;
                l = panA[0] * a + panB[0] * b;
                r = panA[1] * a + panB[1] * b;
            }
            else
            {
                const auto factor = (float) clockFactor;
                const float a = ran ? factor * gainA * lastA : 0.0f, b = ran ? factor * gainB * lastB : 0.0f;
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
        }
        /** Coefficients for clock factor h (1, 2, 4, 8) at the full rate fs; states are kept. */
        void designClock (int h, double fs) noexcept;
        /** The cuts of the low-cut and high-cut knobs at clock factor h. */
        void designCuts (float lowKnob, float highKnob, int h, double fs) noexcept;
    };

    /** The ramps' targets of a block: both delays in internal samples, the input gain and both output gains. */
    struct Targets
    {
        float delayA, delayB, input, outputA, outputB;
    };
    static Targets targets (double secondsA, double secondsB, double rate, const Filters& filters, float inLevel,
                            bool autoGain, float levelA, float levelB) noexcept;
    /** The ramps' lengths in steps: gains, then delays. */
    static int gainSteps (double fs) noexcept { return (int) std::floor (0.02 * fs); }
    static int delaySteps (double fs) noexcept { return (int) std::floor (0.05 * fs); }
    /** The rings' length at a rate: 8.1 s and a little. */
    static int ringLength (double fs) noexcept { return (int) juce::nextPowerOfTwo (8 + (int) (8.1 * fs)); }
    /** The VCO's increment scale of the depth knob, and its phase step per internal sample. */
    static float vcoDepth (float depthKnob) noexcept;
    static double vcoStep (float rateKnob, double rate) noexcept;
};
} // namespace lumvar
