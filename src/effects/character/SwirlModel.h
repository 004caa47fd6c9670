#pragma once

#include "core/ParameterRows.h"

#include <vector>

// The swirl as a model: its parameters, styles and tables, and the pure functions that turn settings into a
// sweep, coefficients and gains. The effect (SwirlEffect.h), its plain reference form (SwirlReference.h) and the
// picture all read this; nothing here processes audio but the one plain pass of the phaser core.
namespace lumvar
{
/** The 71 phaser voicings, in style index order. */
const juce::StringArray& swirlStyleNames();
const juce::StringArray& swirlShapeNames();
const juce::StringArray& swirlDivisionNames();

/** Lengths in beats of the eight sweep divisions. */
extern const double swirlDivisionBeats[8];

/** One pass of the phaser core: chain one of n all-passes, a feedback path through chain two, output weights. */
struct PhaserStyle
{
    int n;
    float ratioA;
    float mixG, mixH, mixX;   // chain input, delayed chain-one output, pass input (first pass)
    float gain;
    int passes;               // 1: a second identical pass with the second weights
    float mix2G, mix2H, mix2X;
    int fbDelayed;
    float fbScale;
    int nB;
    float ratioB;
    float hp;                 // feedback high-pass corner as a multiple of the swept frequency; 0: none
    float resScale, resOffset;
    float wetSlope;

    bool operator== (const PhaserStyle&) const = default;
};

constexpr int numSwirlStyles = 71;
extern const PhaserStyle phaserStyleTable[numSwirlStyles];

/** The analog stage's compressor per analog style 1..8. */
struct SwirlAnalogRow
{
    float thresholdDb, ratio, kneeDb, makeUpDb;
};
extern const SwirlAnalogRow swirlAnalogTable[8];

constexpr int swirlShaperPoints = 1025;
/** Transfer curve of analog style 1..8 (index 0..7) over the input -8..8; point k stands for 16 k / 1024 - 8. */
const float* swirlShaperCurve (int index) noexcept;

struct SwirlModel
{
    /** The parameters in the order of the rows. */
    enum class Param
    {
        style, frequency, resonance, depth, freqMod, shape, sync, rate, division, lrOffset, lrReverse, resMod,
        resModRev, resOfsMod, resOfsRev, analog, input, output, mix, c0,
        source = c0 + 32, stepThreshold, stepGlide, enabled, count
    };
    static const std::vector<params::Row>& rows();

    static constexpr int numCustomPoints = 32;
    static constexpr int numStepValues = 59;
    static const float stepValues[numStepValues];

    /** Twice the sample rate below 70 kHz, where the effect oversamples; else the sample rate. */
    static double processingRate (double sampleRate) noexcept { return sampleRate < 70000.0 ? 2.0 * sampleRate : sampleRate; }

    /** The swept frequency of a knob: 5 Hz to 20 kHz. */
    static float frequencyHz (float v);
    /** The sweep rate of a knob, held to 0.02 Hz .. 100 Hz. */
    static float rateHz (float v);
    /** The resonance knob in dB: 0 .. 180 over five segments. */
    static float resonanceDb (float v);

    static float shapeValue (int shape, double phase, const float points[32]);
    /** The frequency factor of the sweep depth: deep sweeps low down, shallow ones near the top. */
    static float frequencyFactor (float hz) noexcept;
    static float depthScale (float depth, float octaves, float hz);
    static float feedbackAmount (const PhaserStyle& row, float resonanceDb);
    static float wetGain (const PhaserStyle& row, float resonanceDb);
    static float allpassCoefficient (double hz, double rate);
    /** tan (pi hz / rate) with hz held to lowest .. 0.45 rate, in float from the fast sine and cosine: within 1e-6
        of the exact tangent, relative, so the warped frequency is too. */
    static float warpedTangent (float hz, float lowest, float rate) noexcept;
    /** warpedTangent of four frequencies, each with its own lowest, bit for bit. */
    static void warpedTangents (const float* hz, const float* lowest, float rate, float* tangents) noexcept;
    /** allpassCoefficient as the control updates compute it, from warpedTangent. */
    static float allpassCoefficientFast (float hz, float rate) noexcept;
    /** The feedback high-pass bHP (1 - z^-1) / (1 + cHP z^-1) at corner hz, held to 1 Hz .. 0.45 rate. */
    static void highPassCoefficients (double hz, double rate, float& bHP, float& cHP);

    /** The magnitude in dB of the style's wet path at atHz, for the picture. Any thread. */
    static float responseCurve (int style, float centreHz, float resonanceKnob, float atHz);

    /** Chain two as a block runs it. */
    struct SecondChain
    {
        int stages = 0;
        float ratio = 0.0f;
        bool delayed = false;
    };
    /** The row's chain two, or, where the row has none and the offset modulation moves one, a delayed copy of chain
        one. */
    static SecondChain secondChain (const PhaserStyle& row, float offsetModulation) noexcept;

    /** The modulation settings of a block. */
    struct Sweep
    {
        float freqMod = 0.0f, lrOffset = 0.0f, depth = 0.0f, resMod = 0.0f;
        float offsetMod = 0.0f;   // resOfsMod where it works against freqMod, else 0
        bool lrReverse = false, resModRev = false, resOfsRev = false;
    };
    static Sweep sweep (float freqMod, float lrOffset, bool lrReverse, float resMod, bool resModRev, float resOfsMod,
                        bool resOfsRev, float depth) noexcept;

    /** What one control update gives a channel: its swept frequency, chain two's offset in octaves and its
        resonance in dB. */
    struct ChannelControl
    {
        float hz, chainTwoOctaves, resonanceDb;
    };
    /** Both channels' controls at swept frequency hz (whose frequency factors for left and right are kL and kR),
        source value u and resonance resDb; offsetLeft takes the left channel's sweep offset in octaves. */
    static void channelControls (const Sweep& s, float hz, float kL, float kR, float u, float resDb,
                                 ChannelControl (&out)[2], float& offsetLeft) noexcept;

    struct PhaserCoefficients
    {
        float aA = 0.0f, aB = 0.0f, bHP = 1.0f, cHP = 0.0f;
    };
    /** A channel's coefficients at a control update, from the fast tangents at the processing rate; what the style
        does not use (chain two's where the chain has no stages, the high-pass's where it has none) is left as it
        was. */
    static void designCoefficients (const PhaserStyle& row, const SecondChain& chain, const ChannelControl& control,
                                    float rate, PhaserCoefficients& k) noexcept;

    /** The step source's settings at the processing rate. */
    struct StepSettings
    {
        float threshold = 0.0f, rearm = 0.0f, detector = 0.0f, glide = 0.0f;
    };
    static StepSettings stepSettings (float thresholdDb, float glideMs, double rate) noexcept;

    /** Analog style 1..8 at the processing rate. */
    struct AnalogSettings
    {
        const float* curve = nullptr;
        float makeUp = 1.0f, attack = 0.0f, release = 0.0f, thresholdDb = 0.0f, ratio = 1.0f, knee = 0.0f;
        float quietEnvelope = 0.0f;   // below it the compressor's reduction is 0
        // The reduction's slopes, divided once here: per dB above the knee, 1/ratio - 1, and within the knee
        // that over twice the knee's width; and half the knee's width.
        float slope = 0.0f, kneeSlope = 0.0f, halfKnee = 0.0f;
        float dc = 0.0f;
    };
    static AnalogSettings analogSettings (int style, double rate) noexcept;

    struct PhaserPassState
    {
        float chainOne[24] {}, chainTwo[24] {};
        float highPass = 0.0f, delayed = 0.0f, lastFeedback = 0.0f;
    };
    /** One sample through one pass of the phaser core, stage by stage. */
    static float phaserPass (PhaserPassState& state, const PhaserCoefficients& k, const SecondChain& chain,
                             int style, float input, float feedback, bool secondPass) noexcept;
};
} // namespace lumvar
