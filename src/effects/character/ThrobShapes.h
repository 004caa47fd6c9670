#pragma once

#include "dsp/DcBlocker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace lumvar::throb
{
constexpr int shapeRows = 18, shapeLength = 256;
constexpr int styleRows = 8, shaperLength = 1025;   // entry n stands for the input n / 64 - 8

using ShapeTable = std::array<std::array<float, shapeLength>, shapeRows>;
using ShaperTable = std::array<std::array<float, shaperLength>, styleRows>;

/** One cycle of each drawn shape, built once on first use. */
const ShapeTable& shapeTable();
/** The transfer curve of each analog style 1..8 (row 0 is style 1), built once on first use. */
const ShaperTable& shaperTable();

/** The compressor, floor and timing record of an analog style. */
struct StyleRecord
{
    float threshold, ratio, knee, makeUp, floorDb, attackMs, releaseMs;
    bool driveByOutput;
};

/** The level-following bias of an analog style; only two styles carry one. */
struct BiasRecord
{
    float amount, exponent, closedFloorDb;
    bool blockBeforeBias;
};

extern const StyleRecord styleTable[styleRows];
extern const BiasRecord biasTable[styleRows];

/** The soft-knee gain computer of a style, its divisions done once. */
struct Knee
{
    explicit Knee (const StyleRecord& s) noexcept;

    float gainDb (float levelDb) const noexcept
    {
        const float d = levelDb - threshold;
        const float over = d + halfKnee;
        const float inKnee = curve * over * over, above = d * slope;
        return d < -halfKnee ? 0.0f : (d > halfKnee ? above : inKnee);
    }

    float threshold, halfKnee, slope, curve;
};

/** A block's controls as read, each in its own units (a choice's index, 1 or 0 for a switch). */
struct Controls
{
    float shape, rhythm, sync, rate, depth, groove, accent, width, feel, style, input, output, dynMode, threshold,
        attack, release, rateMod, depthMod, cstep, cpoints;
};

/** What a block's controls give at a sample rate and host tempo, fixed for all its samples: the effect and its
    plain form both start each block from it. */
struct Block
{
    explicit Block (const Controls& c, double sampleRate, double hostBpm) noexcept;

    // The shape and the clock.
    int shape;
    bool stepMode;
    int count;                                // custom points
    bool sync;
    double beats, stepsPerSecond;
    float depth;
    double swingSplit;                        // Z: where the first step of a pair ends
    double firstScale, secondScale;           // 1 / Z and 1 / (2 - Z)
    float accent, accentGain;
    double firstAccent, otherAccent;          // the factors for a group's first step and the others
    double halfWidth, feel;

    // The style stage.
    int style;                                // 0 for none, else 1..8
    bool styled;
    Knee knee;
    const float* shaper;                      // the style's transfer curve
    float makeUp, styleAttack, styleRelease;
    bool driveByOutput;
    float biasAmount, biasExponent;
    bool blockBeforeBias, bias;
    float floor;                              // E
    float closedDrop;                         // E - G, for styles with a bias

    // The dynamics.
    bool gateMode;
    float threshold, overThreshold, followAttack, followRelease, rateMod, depthMod;
    bool dynamics;                            // whether they run

    float inputGain, outputGain;              // the ramps' targets
};

/** What runs on from block to block, with the coefficients of a sample rate: the effect and its plain form both
    keep one. */
struct State
{
    double sampleRate = 48000.0;
    float dcCoefficient = 0.0f, smoothing = 0.0f;   // the DC blockers' pole; the gate gains' 0.3 ms smoothing
    double phase = 0.0;                              // in steps
    float dynLevel = 0.0f, envelope = 0.0f;
    std::array<float, 2> styleLevel {}, gateGain { 1.0f, 1.0f };
    std::array<DcBlocker, 2> blockerA {}, blockerB {};   // each channel's two
    juce::LinearSmoothedValue<float> inputGain, outputGain;

    /** The coefficients and the ramps' lengths of a sample rate; then reset. */
    void prepare (double rate, float inputDb, float outputDb);
    /** Back to the pattern's start, the gains at the given levels without a ramp. */
    void reset (float inputDb, float outputDb);
};
} // namespace lumvar::throb
