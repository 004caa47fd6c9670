#pragma once

#include "dsp/Biquad.h"
#include "effects/echo/EchoChamberModel.h"
#include "effects/echo/EchoStyles.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

// What the echo chamber's settings come to before any sample runs: the filters' designs, the delay targets, the
// gains, the saturation curve and the wobble of one block, and the time constants of one sample rate. Pure; the
// effect's kernels and the plain reference both take their set-up from here.
namespace lumvar::echochamber
{
// ---- filter designs (64-bit; a section stores them in its own type)

/** First-order shelf: gain dB at DC, unity at Nyquist. */
SectionDesign makeLowShelf (double hz, double db, double sr) noexcept;
/** First-order shelf: unity at DC, gain dB at Nyquist. */
SectionDesign makeHighShelf (double hz, double db, double sr) noexcept;
SectionDesign makePeak (double hz, double q, double db, double sr) noexcept;
SectionDesign makeLowPass (double hz, double q, double sr) noexcept;
SectionDesign makeHighPass (double hz, double q, double sr) noexcept;
SectionDesign makeOnePoleLowPass (double hz, double sr) noexcept;
SectionDesign makeOnePoleHighPass (double hz, double sr) noexcept;
/** A peak that swaps a resonance of q2 for one of q1: the input's band edge gets the loop's own Q. */
SectionDesign makeQReshape (double hz, double q1, double q2, double sr) noexcept;
/** A first-order section becomes g + (1 - g) x itself: a shelf that keeps g where the filter stops. */
SectionDesign toShelf (SectionDesign c, double g) noexcept;
/** |H| at w radians per sample of the design as a section stores it (32-bit coefficients). */
double storedMagnitude (const SectionDesign& c, double w) noexcept;

// ---- per-sample maps both forms share

/** The loop lines' soft clip: unchanged up to 1, a tanh knee above. */
inline float softClipAboveOne (float x) noexcept
{
    const float a = std::abs (x);
    return a <= 1.0f ? x : std::copysign (1.0f + std::tanh (a - 1.0f), x);
}

/** The output's limit: unchanged up to 1, a softer tanh knee above. */
inline float finalLimit (float x) noexcept
{
    const float a = std::abs (x);
    return a <= 1.0f ? x : std::copysign (1.0f + 0.6f * std::tanh ((a - 1.0f) / 0.6f), x);
}

/** Make-up gain of a drive under the curve's threshold, rate and maximum. */
float makeupGain (float drive, float threshold, float rate, float maximum) noexcept;

/** The wobble's random walk: the next seed, and a seed's value in -1..1. */
inline std::uint32_t nextSeed (std::uint32_t seed) noexcept { return seed * 1664525u + 1013904223u; }
inline float seedValue (std::uint32_t seed) noexcept { return (float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f; }
constexpr std::uint32_t wobbleSeeds[2] { 74565u, 424090u };

/** The diffusers' allpass lengths at full size, per channel, ms. */
constexpr float diffuserLengthsMs[2][4] = { { 19.21f, 23.25f, 31.21f, 40.17f }, { 28.15f, 30.73f, 32.40f, 42.94f } };

// ---- one sample rate

/** Line lengths and time constants at one sample rate. */
struct Timing
{
    int lineLength = 0, wobbleLength = 0, allpassLength = 0, ramp = 0;   // samples
    float delayCoefficient = 0.0f;                                       // the delay times' glide per sample
    float attack = 1.0f, release = 1.0f;                                 // the saturation envelope's steps
    float dc = 0.999f;                                                   // the DC blockers' pole
};

Timing timingAt (double sampleRate) noexcept;

/** The delay lines: per channel the input, the two loops' outputs and the wobbled output. */
struct Lines
{
    std::vector<float> inputLine[2], loopA[2], loopB[2], wobbleLine[2];

    void prepare (const Timing& t)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto* line : { &inputLine[ch], &loopA[ch], &loopB[ch] })
                line->assign ((size_t) t.lineLength, 0.0f);
            wobbleLine[ch].assign ((size_t) t.wobbleLength, 0.0f);
        }
    }

    void clear() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            for (auto* line : { &inputLine[ch], &loopA[ch], &loopB[ch], &wobbleLine[ch] })
                std::fill (line->begin(), line->end(), 0.0f);
    }
};

// ---- one block

/** Up to capacity designs in order. */
template <int capacity>
struct DesignList
{
    SectionDesign designs[(std::size_t) capacity];
    int count = 0;

    void add (const SectionDesign& d) noexcept
    {
        if (count < capacity)
            designs[(std::size_t) count++] = d;
    }
};

/** The smoothed values' targets, or their resting values after a reset. */
struct SmoothedTargets
{
    float loopGain = 0.0f, inputGain = 1.0f, outputGain = 1.0f, width = 0.75f, diffusion = 0.0f;
    float wobbleDepth = 0.0f, loopDrive = 1.0f, outputDrive = 1.0f;
};

/** Everything one block's settings give the sample loop. */
struct BlockDesign
{
    int mode = 0;

    // Filters.
    SectionDesign decayLow, decayPeak, decayHigh;   // the loop tone
    SectionDesign outputTone[3];                     // low shelf, peak, high shelf
    DesignList<4> styleFilters;                      // the style's output voicing
    DesignList<1> outputSatLowPass;                  // or the saturation type's output filter
    DesignList<2> saturationLowPass;                 // and its loop filters
    float outputSatGain = 1.0f;
    bool preFilterOn = false;
    SectionDesign preFilter;
    DesignList<6> band;                              // the band limits' edges
    float bandTrimGain = 1.0f;
    float loopTrim = 1.0f;                           // a boost of the decay tone comes out of the loop level
    SectionDesign highCut, lowCut;
    bool rhythmHighCutOn = false, loopHighCutOn = false;
    int lowCutStages = 0;

    // Diffusers.
    int diffuserLengths[2][4] { { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
    float diffuserSum[2] { 4.0f, 4.0f };

    // Timing.
    float baseTarget[2] {}, secondTarget[2] {}, firstOffset[2] {};   // seconds
    RhythmTaps taps;
    float tapPosition[2][16] {};   // samples, before the per-sample shifts
    float grooveAmount = 0.0f;
    float feelShift = 0.0f;        // samples

    // Accents, cross-feed and balance.
    float gainOdd[2] { 1, 1 }, gainEven[2] { 1, 1 };
    float sinTheta = 0.0f, cosTheta = 1.0f;
    bool fbMixOn = false, crossFb = false, crossCompensated = false;
    float bal[2] { 1, 1 };
    float gainLeft = 1.0f, gainRight = 1.0f;

    // Saturation.
    const SatCurve* curve = &satCurves[customSatType];
    float satClip = 0.0f;
    float makeupThreshold = 0.0f, makeupRate = 1.0f, makeupMax = 0.0f, trimSquared = 1.0f;

    // Switches and the wobble.
    bool diffLoop = false, wobFB = false, wobOut = false;
    int wobShape = 0;
    double wobRate = 1.0, driftRate = 1.0;
    double wobStep = 0.0, driftStep = 0.0;   // the rates per sample
    float follow = 1.0f;                     // the S/H smoothing step
    bool locked = true;
    double lockOffset = 0.0;
    float lockCos = 1.0f;

    SmoothedTargets targets;
};

/** The delay of a time and its division, 0..5 s: the division's beats at the tempo when synced. */
double delaySeconds (float timeMs, float division, bool sync, double bpm) noexcept;

/** The rhythm controls among the values (in the order of EchoChamberModel::Control). */
RhythmSettings rhythmSettings (const float* values) noexcept;

/** One block's design from the parameter values (in the order of EchoChamberModel::Control), mode, rate, tempo. */
BlockDesign designBlock (const float* values, int mode, double sampleRate, double bpm) noexcept;

/** What the smoothed values rest at after a reset. */
SmoothedTargets restingValues (const float* values) noexcept;

/** The smoothed values, ramping over 50 ms to each block's targets. */
struct Smoothers
{
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoothed loopGain, inputGain, outputGain, width, diffusion, loopDrive, outputDrive, wobbleDepth;

    void prepare (int ramp) noexcept;
    void rest (const SmoothedTargets&) noexcept;
    void target (const SmoothedTargets&) noexcept;
    /** No ramp under way. */
    bool steady() const noexcept;
};

/** One sample's smoothed values and what follows from them. */
struct ControlValues
{
    float loopGain = 0.0f, inputGain = 1.0f, outputGain = 1.0f, depth = 0.0f;
    float width = 1.0f, norm = 1.0f, kL = 1.0f, kR = 1.0f;    // the output's stereo width and its balance
    float diffusion = 0.0f, diffusionFactor = 1.0f;            // the allpass coefficient, the delays' share left
    float loopDrive = 1.0f, loopScale = 1.0f, outputDrive = 1.0f, outputScale = 1.0f;

    /** Steps every smoothed value once; what follows from one is worked out where it moved, and at start. */
    void step (Smoothers& sm, const BlockDesign& b, bool start) noexcept
    {
        const auto next = [] (Smoothers::Smoothed& s, float& value)
        {
            const bool moving = s.isSmoothing();
            value = s.getNextValue();
            return moving;
        };
        float widthKnob, diffusionKnob;
        next (sm.loopGain, loopGain);
        next (sm.inputGain, inputGain);
        next (sm.outputGain, outputGain);
        if (next (sm.width, widthKnob) || start)
        {
            const float knob = juce::jlimit (0.0f, 1.0f, widthKnob);
            width = EchoChamberModel::widthAmount (knob);
            norm = std::sqrt (2.0f / (1.0f + width * width));
            kL = kR = 1.0f;
            if (b.mode == EchoChamberModel::single && knob < 0.5f)
            {
                const float s = std::min (2.1f * std::sin (knob * (float) 3.14159265358979323846 / 3.0f), 1.0f);
                kL = std::sqrt (2.0f - s * s), kR = s;
            }
        }
        if (next (sm.diffusion, diffusionKnob) || start)
        {
            diffusion = EchoChamberModel::diffusionCoefficient (diffusionKnob);
            diffusionFactor = 1.0f - (1.0f - 0.1f * diffusion) * diffusion * diffusion;
        }
        const bool drivesMoving = next (sm.loopDrive, loopDrive) | next (sm.outputDrive, outputDrive);
        if (drivesMoving || start)
        {
            loopScale = 1.0f / loopDrive;
            outputScale = b.trimSquared * makeupGain (loopDrive, b.makeupThreshold, b.makeupRate, b.makeupMax)
                          * makeupGain (outputDrive, b.makeupThreshold, b.makeupRate, b.makeupMax) / outputDrive;
        }
        next (sm.wobbleDepth, depth);
    }
};

/** The delay times in seconds as they glide towards the block's targets: the base delays, and the second delays,
    which keep their distance from the gliding base. */
struct GlidingDelays
{
    float base[2] {}, second[2] {};
    bool first = true;   // no block yet: the first starts them at their targets

    /** A block's targets taken on. */
    void place (const BlockDesign& d) noexcept
    {
        if (first)
        {
            base[0] = d.baseTarget[0], base[1] = d.baseTarget[1];
            first = false;
        }
        for (int ch = 0; ch < 2; ++ch)
            second[ch] = d.secondTarget[ch] - d.baseTarget[ch] + base[ch];
    }

    /** Whether one more sample's glide leaves them where they are. */
    bool settled (const BlockDesign& d, float coefficient) const noexcept
    {
        bool still = true;
        for (int ch = 0; ch < 2; ++ch)
            still = still && base[ch] + (d.baseTarget[ch] - base[ch]) * coefficient == base[ch]
                    && second[ch] + (d.secondTarget[ch] - second[ch]) * coefficient == second[ch];
        return still;
    }

    /** One sample's glide. */
    void glide (const BlockDesign& d, float coefficient) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            base[ch] += (d.baseTarget[ch] - base[ch]) * coefficient;
            second[ch] += (d.secondTarget[ch] - second[ch]) * coefficient;
        }
    }
};

/** The wobble: two phases, each with a random walk drawn at its wraps, the right one locked to the left at an
    offset or drifting at its own rate; shaped, scaled by the depth, they offset the reads. */
struct Wobble
{
    double phase[2] {};
    float held[2] {}, previous[2] {}, current[2] {};
    std::uint32_t seed[2] { wobbleSeeds[0], wobbleSeeds[1] };

    void clear() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            phase[ch] = 0.0, held[ch] = previous[ch] = current[ch] = 0.0f, seed[ch] = wobbleSeeds[ch];
    }

    /** One step of a channel's phase; true when it wrapped and drew the next random value. */
    bool advance (int ch, double step) noexcept
    {
        double& p = phase[ch];
        p += step;
        if (! (p >= 1.0))
            return false;
        p -= std::floor (p);
        previous[ch] = current[ch];
        seed[ch] = nextSeed (seed[ch]);
        current[ch] = seedValue (seed[ch]);
        return true;
    }

    /** One sample: both channels' offsets, in samples, at depth (samples, peak to peak). */
    void step (const BlockDesign& b, float depth, float offsets[2]) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        const bool sampleHold = b.wobShape == 1;
        const bool needShape = depth != 0.0f;
        const auto shapeAt = [&] (int ch, double at)
        {
            switch (b.wobShape)
            {
                case 0: return previous[ch] + (current[ch] - previous[ch]) * (float) (0.5 - 0.5 * std::cos (pi * at));
                case 1: return current[ch];
                case 2: return (float) std::sin (2.0 * pi * at);
                default: return std::tanh (4.0f * (float) std::sin (2.0 * pi * at));
            }
        };

        if (advance (0, b.wobStep) && b.locked)
            previous[1] = previous[0], current[1] = current[0];
        float value[2] {};
        value[0] = sampleHold || needShape ? shapeAt (0, phase[0]) : 0.0f;
        if (b.locked)
        {
            phase[1] = phase[0] + b.lockOffset;
            phase[1] -= std::floor (phase[1]);
            if (b.wobShape <= 1)
                value[1] = value[0] * b.lockCos;
            else if (needShape)
                value[1] = shapeAt (1, phase[1]);
        }
        else
        {
            advance (1, b.driftStep);
            value[1] = sampleHold || needShape ? shapeAt (1, phase[1]) : 0.0f;
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            if (sampleHold)
                value[ch] = held[ch] += (value[ch] - held[ch]) * b.follow;
            offsets[ch] = value[ch] * (depth * 0.5f);
        }
    }
};

// ---- the sections as a block designs them, for any section type (a two-channel bank or one channel's Biquad)

/** The filters of one feedback loop. */
template <typename Section>
struct LoopFilters
{
    Section decayLow, decayPeak, decayHigh, highCut;
    SectionChain<Section, 6> band;
    SectionChain<Section, 2> saturationLowPass, lowCut;
    bool highCutOn = false;

    void design (const BlockDesign& d) noexcept
    {
        decayLow.set (d.decayLow), decayPeak.set (d.decayPeak), decayHigh.set (d.decayHigh);
        refill (saturationLowPass, d.saturationLowPass);
        refill (band, d.band);
        highCutOn = d.loopHighCutOn;
        if (highCutOn)
            highCut.set (d.highCut);
        lowCut.count = 0;
        for (int k = 0; k < d.lowCutStages; ++k)
            lowCut.add (d.lowCut);
    }

    void clear() noexcept
    {
        decayLow.clear(), decayPeak.clear(), decayHigh.clear(), highCut.clear();
        band.clear(), saturationLowPass.clear(), lowCut.clear();
    }

    template <std::size_t capacity, int n>
    static void refill (SectionChain<Section, capacity>& chain, const DesignList<n>& list) noexcept
    {
        chain.count = 0;
        for (int k = 0; k < list.count; ++k)
            chain.add (list.designs[(std::size_t) k]);
    }
};

/** The filters outside the loops: the input's pre-filter, the rhythm taps' high cut and the output's tone. */
template <typename Section>
struct OutputFilters
{
    Section tone[3], rhythmHighCut, preFilter;
    SectionChain<Section, 4> style;
    SectionChain<Section, 1> satLowPass;

    void design (const BlockDesign& d) noexcept
    {
        LoopFilters<Section>::refill (style, d.styleFilters);
        LoopFilters<Section>::refill (satLowPass, d.outputSatLowPass);
        if (d.preFilterOn)
            preFilter.set (d.preFilter);
        for (int k = 0; k < 3; ++k)
            tone[k].set (d.outputTone[k]);
        if (d.rhythmHighCutOn)
            rhythmHighCut.set (d.highCut);
    }

    void clear() noexcept
    {
        for (auto& t : tone)
            t.clear();
        rhythmHighCut.clear(), preFilter.clear(), style.clear(), satLowPass.clear();
    }
};
} // namespace lumvar::echochamber
