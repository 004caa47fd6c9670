/*
 * Turns the echo's control values, mode, sample rate and tempo into plain numbers: filter
 * coefficients, delay targets, gains and modulation rates. Each small builder returns one filter
 * section, and designBlock combines them with the style and saturation tables into a BlockDesign.
 * The targets inside it are meant for Smoothers, where rest jumps to the values and target glides
 * towards them. The design functions keep no state of their own, so the glides are the only memory
 * here.
 */
#include "effects/echo/EchoChamberDesign.h"

#include "core/EffectTypes.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lumvar::echochamber
{
namespace
{
using P = EchoChamberModel::Control;
using Model = EchoChamberModel;
constexpr double pi = 3.14159265358979323846;
constexpr float sqrt2 = 1.41421356237f;

// The clamped frequency in Hz, the same in radians per sample, and the tangent that pre-warps it
// for the bilinear transform. The clamp in designAt keeps the tangent finite and above zero, so
// the builders can divide by k.
struct Design
{
    double f, w, k;
};

inline Design designAt (double hz, double sr) noexcept
{
    const double f = std::clamp (hz, 20.0, 0.499 * sr);
    return { f, 2.0 * pi * f / sr, std::tan (pi * f / sr) };
}

struct CutSetting
{
    float hz, depthDb;
};

// A knob position between three curve points: frequencies geometric, depths linear; below the first point the
// depth fades in from 0 at the knob's own start.
CutSetting cutCurve (float knob, float start, const float (&knobs)[3], const float (&hz)[3], const float (&db)[3]) noexcept
{
    // The low cut starts at 0.12 with its first point at 0.3, so a knob at 0.21 is halfway and
    // gets half of db[0], still at hz[0].
    if (knob <= start)
        return { hz[0], 0.0f };
    if (knob <= knobs[0])
        return { hz[0], (knob - start) * db[0] / (knobs[0] - start) };
    const int lo = knob <= knobs[1] ? 0 : 1;
    // A high-cut knob of 0.75 lies midway between the points at 0.5 and 1, so u is 0.5: the
    // frequency is the geometric mean of the two and the depth their average. The limit holds a
    // knob above 1 at the last point.
    const float u = juce::jlimit (0.0f, 1.0f, (knob - knobs[lo]) / (knobs[lo + 1] - knobs[lo]));
    return { hz[lo] * std::pow (hz[lo + 1] / hz[lo], u), db[lo] + (db[lo + 1] - db[lo]) * u };
}

constexpr float highCutKnobs[3] = { 0.25f, 0.5f, 1.0f };
constexpr float lowCutKnobs[3] = { 0.3f, 0.6f, 1.0f };

/** The parameter values, read by Control. */
struct Values
{
    const float* values;
    float operator() (P p) const noexcept { return values[(int) p]; }
    bool on (P p) const noexcept { return values[(int) p] > 0.5f; }
};
} // namespace

// First-order shelf with gain g at DC and 1 at half the sample rate. Boost and cut use separate
// formulas so that they mirror each other: +6 dB followed by -6 dB at the same frequency cancels
// out. Gains within 0.01 dB of zero return the default section.
SectionDesign makeLowShelf (double hz, double db, double sr) noexcept
{
    SectionDesign c;
    if (std::abs (db) < 0.01)
        return c;
    const double g = std::pow (10.0, db / 20.0), C = 1.0 / designAt (hz, sr).k;
    if (g >= 1.0)
    {
        const double l = 1.0 / g + C;
        c.b0 = (1.0 + C) / l, c.b1 = (1.0 - C) / l, c.a1 = (1.0 / g - C) / l;
    }
    else
    {
        const double l = 1.0 + C;
        c.b0 = (g + C) / l, c.b1 = (g - C) / l, c.a1 = (1.0 - C) / l;
    }
    return c;
}

// The counterpart of makeLowShelf, with 1 at DC and g at half the sample rate, and the same
// mirrored boost and cut.
SectionDesign makeHighShelf (double hz, double db, double sr) noexcept
{
    SectionDesign c;
    if (std::abs (db) < 0.01)
        return c;
    const double g = std::pow (10.0, db / 20.0), C = 1.0 / designAt (hz, sr).k;
    if (g >= 1.0)
    {
        const double l = C / g + 1.0;
        c.b0 = (C + 1.0) / l, c.b1 = (1.0 - C) / l, c.a1 = (1.0 - C / g) / l;
    }
    else
    {
        const double l = C + 1.0;
        c.b0 = (C * g + 1.0) / l, c.b1 = (1.0 - C * g) / l, c.a1 = (1.0 - C) / l;
    }
    return c;
}

SectionDesign makePeak (double hz, double q, double db, double sr) noexcept
{
    SectionDesign c;
    if (std::abs (db) < 0.01)
        return c;
    const auto d = designAt (hz, sr);
    // The gain is exactly g at the centre and 1 at DC and at half the sample rate. It enters only
    // the numerator, so the poles depend on frequency and Q alone; unlike the shelves, equal boost
    // and cut do not cancel. q must not be zero.
    const double g = std::pow (10.0, db / 20.0), alpha = std::sin (d.w) / (2.0 * q), n = 1.0 + alpha;
    c.b0 = (1.0 + alpha * g) / n, c.b1 = c.a1 = -2.0 * std::cos (d.w) / n;
    c.b2 = (1.0 - alpha * g) / n, c.a2 = (1.0 - alpha) / n;
    return c;
}

SectionDesign makeLowPass (double hz, double q, double sr) noexcept
{
    const auto d = designAt (hz, sr);
    // Unity gain at DC and a gain of q at the cutoff, so q = 0.7071 puts the cutoff at -3 dB and
    // higher values make a resonant peak.
    const double alpha = std::sin (d.w) / (2.0 * q), n = 1.0 + alpha, cw = std::cos (d.w);
    SectionDesign c;
    c.b0 = c.b2 = (1.0 - cw) / 2.0 / n, c.b1 = (1.0 - cw) / n, c.a1 = -2.0 * cw / n, c.a2 = (1.0 - alpha) / n;
    return c;
}

SectionDesign makeHighPass (double hz, double q, double sr) noexcept
{
    const auto d = designAt (hz, sr);
    const double alpha = std::sin (d.w) / (2.0 * q), n = 1.0 + alpha, cw = std::cos (d.w);
    SectionDesign c;
    c.b0 = c.b2 = (1.0 + cw) / 2.0 / n, c.b1 = -(1.0 + cw) / n, c.a1 = -2.0 * cw / n, c.a2 = (1.0 - alpha) / n;
    return c;
}

SectionDesign makeOnePoleLowPass (double hz, double sr) noexcept
{
    const double k = designAt (hz, sr).k;
    SectionDesign c;
    c.b0 = c.b1 = k / (k + 1.0), c.a1 = (k - 1.0) / (k + 1.0);
    return c;
}

SectionDesign makeOnePoleHighPass (double hz, double sr) noexcept
{
    // Adding this to makeOnePoleLowPass at the same frequency gives back the input, since the b0
    // terms sum to 1 and the b1 terms to a1.
    const double k = designAt (hz, sr).k;
    SectionDesign c;
    c.b0 = 1.0 / (k + 1.0), c.b1 = -1.0 / (k + 1.0), c.a1 = (k - 1.0) / (k + 1.0);
    return c;
}

// Swaps the Q of a pass filter already in the chain. The numerator equals the denominator of
// makeHighPass or makeLowPass at q1 and cancels it, leaving the poles of q2. This holds only when
// both use the same frequency and sample rate. The gain at that frequency is q2 / q1, so going
// from 0.5 to 1 adds about 6 dB.
SectionDesign makeQReshape (double hz, double q1, double q2, double sr) noexcept
{
    const auto d = designAt (hz, sr);
    const double alpha1 = std::sin (d.w) / (2.0 * q1), alpha2 = std::sin (d.w) / (2.0 * q2), n = 1.0 + alpha2;
    SectionDesign c;
    c.b0 = (1.0 + alpha1) / n, c.b1 = c.a1 = -2.0 * std::cos (d.w) / n;
    c.b2 = (1.0 - alpha1) / n, c.a2 = (1.0 - alpha2) / n;
    return c;
}

// Mixes the filter with its dry input as (1 - g) * H + g. A low-pass keeps unity at DC and levels
// off at g in the treble: g = 0.25 gives a 12 dB high cut. b2 is not touched, so the section has
// to be first order.
SectionDesign toShelf (SectionDesign c, double g) noexcept
{
    c.b0 = (1.0 - g) * c.b0 + g;
    c.b1 = (1.0 - g) * c.b1 + g * c.a1;
    return c;
}

double storedMagnitude (const SectionDesign& c, double w) noexcept
{
    // The coefficients are rounded to float before evaluation, so the result includes that
    // rounding error. w is in radians per sample.
    const auto stored = [] (double x) { return (double) (float) x; };
    const auto z1 = std::polar (1.0, -w), z2 = z1 * z1;
    return std::abs ((stored (c.b0) + stored (c.b1) * z1 + stored (c.b2) * z2) / (1.0 + stored (c.a1) * z1 + stored (c.a2) * z2));
}

float makeupGain (float drive, float threshold, float rate, float maximum) noexcept
{
    // Decibels of the linear drive above the threshold; the floor keeps the logarithm finite at
    // zero drive. A drive of 4 is about 12 dB, so with a threshold of 6 and a rate of 0.5 the
    // makeup is about 3 dB, capped at maximum.
    const float over = 20.0f * std::log10 (std::max (drive, 0.000001f)) - threshold;
    return over <= 0.0f ? 1.0f : dbToGain (std::min (maximum, over * rate));
}

Timing timingAt (double sampleRate) noexcept
{
    Timing t;
    // The lengths are samples with a few to spare. The line exceeds the 5 s limit of delaySeconds,
    // and the wobble line exceeds the 0.25 s depth limit in designBlock; raising either limit
    // means lengthening its line.
    t.lineLength = (int) std::floor (6.8 * sampleRate) + 8;
    t.wobbleLength = (int) std::floor (0.26 * sampleRate) + 8;
    t.allpassLength = (int) std::floor (0.045 * sampleRate) + 2;
    t.ramp = (int) std::floor (0.05 * sampleRate);
    // One-pole steps with time constants of 100 ms here, then 0.2 ms for attack and 60 ms for
    // release. The dc value is a pole for a corner near 5 Hz.
    t.delayCoefficient = (float) (1.0 - std::exp (-10.0 / sampleRate));
    t.attack = (float) (1.0 - std::exp (-1.0 / (0.0002 * sampleRate)));
    t.release = (float) (1.0 - std::exp (-1.0 / (0.06 * sampleRate)));
    t.dc = (float) std::exp (-31.41592653589793 / sampleRate);
    return t;
}

double delaySeconds (float timeMs, float division, bool sync, double bpm) noexcept
{
    double seconds = timeMs * 0.001;
    if (sync)
    {
        // Limited before the cast, since converting a NaN or an out-of-range float to int is
        // undefined.
        const int i = std::isfinite (division) ? (int) juce::jlimit (-1.0f, 100.0f, division) : 0;
        // A row of one beat at 120 BPM gives 60 / 120 = 0.5 s.
        seconds = Model::divisionRow (i).beats * 60.0 / std::max (bpm, 20.0);
    }
    return juce::jlimit (0.0, 5.0, seconds);
}

RhythmSettings rhythmSettings (const float* values) noexcept
{
    const Values v { values };
    RhythmSettings s;
    s.sync = v.on (P::sync);
    s.lengthBeatsIndex = (int) v (P::lengthBeats);
    s.lengthMs = v (P::rhythmLength);
    s.repeats = (int) std::nearbyint (v (P::repeats));
    s.warp = v (P::warp);
    s.shape = (int) v (P::rhythmShape);
    s.shapeAmount = v (P::shapeAmount);
    s.panShape = (int) v (P::panShape);
    s.accent = v (P::accent);
    s.prime = v.on (P::prime);
    const float shift = v (P::primeShift);
    // -1 is the marker for an automatic shift, chosen by any negative control value.
    s.primeShiftSeconds = shift >= 0.0f ? shift * 0.001f : -1.0f;
    s.patternOn = v.on (P::pattern);
    // Relies on the 16 step controls following step1 without a gap.
    for (int i = 0; i < 16; ++i)
        s.steps[i] = values[(int) P::step1 + i];
    return s;
}

// Levels for an echo at rest: the wobble depth is zero and both drives are unity whatever their
// controls say. The loop gain here lacks the fade at low feedback that designBlock applies.
SmoothedTargets restingValues (const float* values) noexcept
{
    const Values v { values };
    SmoothedTargets t;
    t.loopGain = Model::feedbackGain (v (P::feedback));
    t.inputGain = dbToGainOrSilence (v (P::input));
    t.outputGain = dbToGainOrSilence (v (P::output));
    t.width = v (P::width);
    t.diffusion = v (P::diffAmount);
    t.wobbleDepth = 0.0f, t.loopDrive = 1.0f, t.outputDrive = 1.0f;
    return t;
}

BlockDesign designBlock (const float* values, int mode, double sr, double bpm) noexcept
{
    using enum EchoChamberModel::Mode;
    const Values v { values };
    BlockDesign b;
    b.mode = mode;

    // Loop tone.
    const float lowHz = Model::lowBandHz (v (P::lowFreq)), midHz = Model::midBandHz (v (P::midFreq));
    const float highHz = Model::highBandHz (v (P::highFreq)), midQ = Model::midBandQ (v (P::midRes));
    const float decayDb[3] = { Model::bandGainDb (v (P::lowDecay)), Model::plainGainDb (v (P::midDecay)),
                               Model::plainGainDb (v (P::highDecay)) };
    b.decayLow = makeLowShelf (lowHz, decayDb[0], sr);
    b.decayPeak = makePeak (midHz, midQ, decayDb[1], sr);
    b.decayHigh = makeHighShelf (highHz, decayDb[2], sr);

    // Style voicing, or the saturation type's own filters when it is not the style's.
    const int styleIndex = juce::jlimit (0, numEchoStyles - 1, (int) v (P::style));
    const int type = juce::jlimit (0, numSatTypes - 1, (int) v (P::satType));
    const auto& style = echoStyles[styleIndex];
    const auto& typeCurve = satCurves[type];
    if (type == style.ownSatType())
        for (int k = 0; k < std::min (style.filterCount, 4); ++k)
        {
            const auto& f = style.filters[k];
            // gainDb counts only for the peak kind.
            b.styleFilters.add (f.kind == 0   ? makeLowPass (f.frequency, f.q, sr)
                                : f.kind == 1 ? makeHighPass (f.frequency, f.q, sr)
                                              : makePeak (f.frequency, f.q, f.gainDb, sr));
        }
    else
    {
        if (typeCurve.outputLowPass > 0.0f)
            b.outputSatLowPass.add (makeLowPass (typeCurve.outputLowPass, typeCurve.outputQ, sr));
        b.outputSatGain = dbToGainOrSilence (typeCurve.outputGainDb);
        // A frequency of zero or less means that the stage is absent.
        for (float hz : { typeCurve.loopLowPass1, typeCurve.loopLowPass2 })
            if (hz > 0.0f)
                b.saturationLowPass.add (makeOnePoleLowPass (hz, sr));
    }

    // Band limits: Butterworth edges whose first pair may take its own Q; a steeper input edge than the loop's
    // comes from a pre-filter on the input, which gives it the loop's own Q.
    const int lowOrder = juce::jlimit (0, 6, juce::roundToInt (v (P::bandLowOrder)));
    const int highOrder = juce::jlimit (0, 6, juce::roundToInt (v (P::bandHighOrder)));
    const float lowQ = v (P::bandLowQ), loopQ = v (P::bandLowLoopQ), highQ = v (P::bandHighQ);
    // The Q belongs to the first pair, so an order below 2 has nothing to reshape. With the
    // pre-filter on, the loop runs at the gentler loopQ, while the input passes the reshaper and
    // meets lowQ once. The steeper resonance is thus not multiplied on each pass round the loop.
    b.preFilterOn = lowOrder >= 2 && lowQ > 0.0f && loopQ > 0.0f && lowQ > loopQ;
    if (b.preFilterOn)
        b.preFilter = makeQReshape (v (P::bandLow), loopQ, lowQ, sr);
    const float firstLowQ = b.preFilterOn ? loopQ : lowQ;
    const auto butterworth = [&b] (int order, float firstQ, auto pair, auto onePole)
    {
        for (int a = 0; a < order / 2 && b.band.count < 6; ++a)
        {
            // Butterworth pair Qs, highest first: order 4 gives 1.307 and 0.541, order 3 gives 1.0
            // plus a one-pole. Each edge needs at most three sections, so both fit into six.
            double q = 1.0 / (2.0 * std::sin ((2 * a + 1) * pi / (2.0 * order)));
            if (a == 0 && firstQ > 0.0f)
                q = firstQ;
            b.band.add (pair (q));
        }
        if (order % 2 == 1)
            b.band.add (onePole());
    };
    const float hi = v (P::bandHigh), lo = v (P::bandLow);
    butterworth (highOrder, highQ, [&] (double q) { return makeLowPass (hi, q, sr); }, [&] { return makeOnePoleLowPass (hi, sr); });
    butterworth (lowOrder, firstLowQ, [&] (double q) { return makeHighPass (lo, q, sr); }, [&] { return makeOnePoleHighPass (lo, sr); });
    b.bandTrimGain = dbToGainOrSilence (v (P::bandTrim));

    // Output tone.
    b.outputTone[0] = makeLowShelf (lowHz, Model::bandGainDb (v (P::lowGain)), sr);
    b.outputTone[1] = makePeak (midHz, midQ, Model::plainGainDb (v (P::midGain)), sr);
    b.outputTone[2] = makeHighShelf (highHz, Model::plainGainDb (v (P::highGain)), sr);
    // Takes the largest single boost of the three decay bands off the loop, so +3, 0 and -6 dB
    // give a trim of -3 dB. Cuts are not made up.
    b.loopTrim = dbToGain (-std::max ({ 0.0f, decayDb[0], decayDb[1], decayDb[2] }));

    // High cut and low cut along the style's curve points, scaled to the depth and frequency controls.
    auto hc = cutCurve (v (P::highCut), 0.0f, highCutKnobs, style.highCutHz, style.highCutDb);
    // Rescales the curve so that a full knob lands on the depth control: a style reaching -12 dB
    // with the control at -24 doubles each depth. The -0.1 bound avoids dividing by zero.
    hc.depthDb *= v (P::hcDepth) / std::min (style.highCutDb[2], -0.1f);
    // The same idea for frequency: at a full knob the product is exactly the control's value.
    hc.hz *= v (P::hcFreq) / style.highCutHz[2];
    auto lc = cutCurve (v (P::lowCut), 0.12f, lowCutKnobs, style.lowCutHz, style.lowCutDb);
    lc.depthDb *= v (P::lcDepth) / std::min (style.lowCutDb[2], -0.1f);
    lc.hz *= v (P::lcFreq) / style.lowCutHz[2];
    const bool highCutActive = hc.depthDb < -0.01f;
    b.highCut = toShelf (makeOnePoleLowPass (hc.hz, sr), dbToGain (hc.depthDb));
    // The cut is designed in either case, and the flags choose one place for it: the rhythm path
    // or the loop, not both.
    b.rhythmHighCutOn = mode == rhythm && highCutActive;
    b.loopHighCutOn = mode != rhythm && highCutActive;
    if (lc.depthDb < -0.01f)
    {
        b.lowCut = toShelf (makeOnePoleHighPass (lc.hz, sr), dbToGain (lc.depthDb));
        b.lowCutStages = std::min (style.lowCutStages, 2);
    }

    // Diffuser lengths.
    for (int c = 0; c < 2; ++c)
    {
        int sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            // At least one sample per stage, even at a diffusion size of zero.
            b.diffuserLengths[c][k] = std::max ((int) std::round (v (P::diffSize) * diffuserLengthsMs[c][k] * 0.001 * sr), 1);
            sum += b.diffuserLengths[c][k];
        }
        b.diffuserSum[c] = (float) sum;
    }

    // Delay targets.
    const bool sync = v.on (P::sync);
    const float d1 = (float) delaySeconds (v (P::time), v (P::division), sync, bpm);
    const float d2 = (float) delaySeconds (v (P::time2), v (P::division2), sync, bpm);
    float off = v (P::offset) * 0.001f;
    // Both this test and the branches below count on single and dual being the lowest mode values.
    const bool primeOn = v.on (P::prime) && mode <= dual;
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
        // p is half the prime shift, taken off the loop and once more through firstOffset, so the
        // first echo comes early by the full shift. In automatic mode with d1 = 0.25 s, d2 = 0.5 s
        // and no offset, the 9.75 ms cap applies: p is 4.875 ms and the left echo starts at 240.25
        // ms.
        const float p = ! primeOn ? 0.0f
                        : primeShift >= 0.0f ? primeShift * 0.001f * 0.5f
                                             : 0.5f * std::min (0.00975f, 0.2f * pos (std::min (d2 + off / 2, d1 - off / 2)));
        base[0] = second[0] = pos (d1 - off / 2 - p);
        base[1] = second[1] = pos (d2 + off / 2 - p);
        first[0] = first[1] = -p;
    }
    else if (mode <= dual)
    {
        // Each channel alternates a shorter and a longer delay whose sum stays at twice its time.
        // With d1 = 0.5 s and an offset of 20 ms, k is 25 ms, so the left has 475 and 525 ms. The
        // right takes them in the opposite order.
        const float f = mode == single ? d1 : d2, k = 1.25f * off;
        base[0] = pos (d1 - k), base[1] = f + k, second[0] = d1 + k, second[1] = pos (f - k);
        // firstOffset is relative to baseTarget. In the same example the first left echo is due at
        // 490 ms, so it holds +15 ms.
        first[0] = pos (d1 - 0.5f * off) - base[0];
        first[1] = (f + 0.5f * off) - base[1];
        if (primeOn)
        {
            // The automatic shift is a fifth of the shortest delay, at most 9.75 ms. It shortens
            // the second delay and brings the first echo forward, but leaves the base alone.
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
        // The taps must be computed before the tap positions and the shortest-echo test below,
        // which read them.
        b.taps = Model::computeRhythm (rhythmSettings (values), bpm, d1, off);
        for (int ch = 0; ch < 2; ++ch)
            base[ch] = second[ch] = b.taps.loopLength, first[ch] = 0.0f;
    }
    b.grooveAmount = v (P::groove) - 0.5f;
    if (mode == rhythm)
    {
        // Samples by which the taps with even index move. A first tap at 6000 samples with groove
        // at 1 gives 6000 * 0.5 * 0.5 = 1500 later; below 0.5 they come earlier.
        const float swing = (float) sr * b.taps.leftDelay[0] * b.grooveAmount * 0.5f;
        for (int j = 0; j < b.taps.count; ++j)
        {
            const float extra = j % 2 == 0 ? swing : 0.0f;
            b.tapPosition[0][j] = (float) sr * b.taps.leftDelay[j] + extra;
            b.tapPosition[1][j] = (float) sr * b.taps.rightDelay[j] + extra;
        }
    }

    // Accents, cross-feed and balance.
    for (int i = 0; i < 2; ++i)
    {
        const float a = mode == dual && i == 1 ? v (P::accent2) : v (P::accent);
        // At 0.5 both gains are 1. An accent of 0.75 lowers the odd echoes by 10 dB, and 0.25 does
        // the same to the even ones.
        b.gainOdd[i] = mode == pingPong ? 1.0f : dbToGain (-40.0f * std::max (a - 0.5f, 0.0f));
        b.gainEven[i] = mode == pingPong ? 1.0f : dbToGain (-40.0f * std::max (0.5f - a, 0.0f));
    }
    const float theta = mode == dual ? fbMix * (float) pi / 2.0f : 0.0f;
    // Sine and cosine keep the summed power of direct and crossed feedback constant; a mix of 0.5
    // gives 0.707 for each.
    b.sinTheta = std::sin (theta), b.cosTheta = std::cos (theta);
    // Has to use the same threshold as the delay targets, which change their layout at this point.
    b.fbMixOn = mode == dual && fbMix > 0.02f;
    b.crossFb = b.sinTheta > 0.0f && v (P::feedback) > 0.02f;
    const float fbBal = mode == dual ? v (P::fbBal) : 0.5f;
    // Only one side is lowered at a time: a balance of 0.75 gives 0.5 and 1.
    b.bal[0] = std::min (2.0f * (1.0f - fbBal), 1.0f), b.bal[1] = std::min (2.0f * fbBal, 1.0f);
    const float phi = (mode == single ? 0.5f : v (P::balance)) * (float) pi / 2.0f;
    // Constant-power pan scaled by the square root of 2, so the centre gives 1 on both sides and a
    // hard side about 1.414.
    b.gainLeft = sqrt2 * std::cos (phi), b.gainRight = sqrt2 * std::sin (phi);
    b.feelShift = (float) (sr * Model::feelSeconds (v (P::feel), bpm));

    // Saturation.
    b.curve = type == customSatType ? &styleSatCurves[styleIndex] : &typeCurve;
    b.satClip = v (P::satClip);
    b.makeupThreshold = b.curve->makeupThresholdDb + v (P::mkShift);
    b.makeupRate = v (P::mkRate);
    // Kept at zero or above, so the makeup cannot turn into attenuation.
    b.makeupMax = std::max (b.curve->makeupMaxDb + v (P::mkMax), 0.0f);
    b.trimSquared = dbToGain (b.curve->trimDb) * dbToGain (b.curve->trimDb);
    b.diffLoop = v.on (P::diffLoop), b.wobFB = v.on (P::wobFB), b.wobOut = v.on (P::wobOut);
    b.crossCompensated = b.diffLoop && b.fbMixOn;
    b.wobShape = juce::jlimit (0, 3, (int) v (P::wobShape));

    // Wobble.
    b.wobRate = std::pow (5000.0, (double) v (P::wobRate)) * 0.01;
    const float depthKnob = v (P::wobDepth);
    // Full depth is 1200 cents and 0.5 gives about 12. The exponential never reaches zero, so
    // knobs below 0.01 are switched off explicitly.
    const double cents = depthKnob < 0.01f ? 0.0 : 1200.0 * std::exp ((depthKnob - 1.0) * 9.2);
    // A sine-modulated delay shifts pitch by at most 2 * pi * rate * depth, and this solves for
    // the depth. 12 cents at 1 Hz needs about 1.1 ms. Slow, deep settings would ask for more than
    // the wobble line holds, hence the 0.25 s cap.
    const double depthSeconds = std::min ((std::pow (2.0, cents / 1200.0) - 1.0) / (2.0 * pi * b.wobRate), 0.25);
    const float wobSync = v (P::wobSync);
    b.locked = wobSync >= 0.5f;
    b.lockOffset = wobSync - 0.5;
    b.lockCos = (float) std::cos (2.0 * pi * b.lockOffset);
    // The drift runs 10 % faster than the wobble at sync 0, and meets its rate at 0.5.
    b.driftRate = b.wobRate * (1.0 + (0.5 - wobSync) * 0.2);
    b.wobStep = b.wobRate / sr, b.driftStep = b.driftRate / sr;
    b.follow = (float) std::min (40.0 * b.wobRate / sr, 1.0);

    // Smoothed targets; short echoes and the dual loops fade out below 5 % feedback instead of resting at its gain.
    const float feedback = v (P::feedback);
    float g = Model::feedbackGain (feedback);
    const float shortest = mode == rhythm ? b.taps.loopLength : mode == dual ? std::min (d1, d2) : d1;
    // A straight line from zero up to the gain at 5 %, so there is no jump at the boundary:
    // feedback of 0.02 gives 40 % of that gain.
    if ((shortest < 0.02f || mode == dual) && feedback < 0.05f)
        g = Model::feedbackGain (0.05f) * feedback / 0.05f;
    auto& t = b.targets;
    t.loopGain = g;
    t.inputGain = dbToGainOrSilence (v (P::input));
    t.outputGain = dbToGainOrSilence (v (P::output));
    t.width = v (P::width);
    t.diffusion = v (P::diffAmount);
    t.wobbleDepth = (float) (sr * depthSeconds);
    // 0.5 is unity, and the ends are 24 dB below and above it.
    t.loopDrive = dbToGain ((v (P::decaySat) - 0.5f) * 48.0f);
    t.outputDrive = dbToGain ((v (P::outSat) - 0.5f) * 48.0f + v (P::saturation) * 30.0f);
    return b;
}

void Smoothers::prepare (int ramp) noexcept
{
    // Only sets the ramp length. A smoother added to the struct has to join this list as well as
    // those in rest, target and steady.
    for (auto* s : { &loopGain, &inputGain, &outputGain, &width, &diffusion, &loopDrive, &outputDrive, &wobbleDepth })
        s->reset (ramp);
}

// Jumps without a glide, for a start or a reset; target is the gliding counterpart.
void Smoothers::rest (const SmoothedTargets& t) noexcept
{
    loopGain.setCurrentAndTargetValue (t.loopGain);
    inputGain.setCurrentAndTargetValue (t.inputGain);
    outputGain.setCurrentAndTargetValue (t.outputGain);
    width.setCurrentAndTargetValue (t.width);
    diffusion.setCurrentAndTargetValue (t.diffusion);
    wobbleDepth.setCurrentAndTargetValue (t.wobbleDepth);
    loopDrive.setCurrentAndTargetValue (t.loopDrive);
    outputDrive.setCurrentAndTargetValue (t.outputDrive);
}

void Smoothers::target (const SmoothedTargets& t) noexcept
{
    loopGain.setTargetValue (t.loopGain);
    inputGain.setTargetValue (t.inputGain);
    outputGain.setTargetValue (t.outputGain);
    width.setTargetValue (t.width);
    diffusion.setTargetValue (t.diffusion);
    wobbleDepth.setTargetValue (t.wobbleDepth);
    loopDrive.setTargetValue (t.loopDrive);
    outputDrive.setTargetValue (t.outputDrive);
}

bool Smoothers::steady() const noexcept
{
    // A single value still gliding is enough to return false.
    for (auto* s : { &loopGain, &inputGain, &outputGain, &width, &diffusion, &loopDrive, &outputDrive, &wobbleDepth })
        if (s->isSmoothing())
            return false;
    return true;
}
} // namespace lumvar::echochamber
