#pragma once

#include "core/EffectTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <span>

namespace lumvar
{
namespace params
{
struct Row;
}

/** What computeRhythm reads: the rhythm controls as the effect or the view holds them. */
struct RhythmSettings
{
    bool sync = false;
    std::int32_t lengthBeatsIndex = 1;
    float lengthMs = 1000.0f;
    std::int32_t repeats = 8;
    float warp = 0.5f;
    std::int32_t shape = 0;
    float shapeAmount = 0.5f;
    std::int32_t panShape = 0;
    float accent = 0.5f;
    bool prime = false;
    float primeShiftSeconds = -1.0f;   // below 0: the built-in shift
    bool patternOn = false;
    float steps[16] {};                // dB
};

/** Up to 16 panned, level-shaped taps and the loop length of one rhythm pattern; unused entries are 0. */
struct RhythmTaps
{
    std::int32_t count = 0;
    float leftDelay[16] {}, rightDelay[16] {};   // seconds
    float leftGain[16] {}, rightGain[16] {};
    bool panned = false;
    float loopLength = 1.0f;                     // seconds, 0.001..5
};

/** What the echo chamber's editor, pictures and style memory know of it: its modes, style rows, knob maps and
    rhythm, nothing of how it processes. Pure functions, safe on the message thread. */
struct EchoChamberModel
{
    /** The "mode" choice: how the echoes are arranged. */
    enum Mode : int
    {
        single = 0,
        dual,
        pingPong,
        rhythm
    };

    /** The parameters in table order, which is the saved state's. */
    enum class Control : int
    {
        mode, sync, time, division, time2, division2, feedback, input, output, saturation, lowCut, highCut, groove,
        feel, width, offset, enabled, accent, accent2, balance, fbMix, fbBal, rhythmShape, shapeAmount, repeats,
        rhythmLength, lengthBeats, panShape, warp, prime,
        lowFreq, lowGain, lowDecay, midFreq, midRes, midGain, midDecay, highFreq, highGain, highDecay, diffAmount,
        diffSize, diffLoop, wobDepth, wobRate, wobSync, wobShape, wobFB, wobOut, decaySat, outSat, satType, hcFreq,
        hcDepth, lcFreq, lcDepth, bandLow, bandLowOrder, bandHigh, bandHighOrder, bandTrim, mkShift, mkRate, mkMax,
        bandLowQ, bandHighQ, bandLowLoopQ, satClip, style,
        pattern, step1, primeShift = step1 + 16,
        count
    };

    /** The parameter rows, one per Control in its order. */
    static std::span<const params::Row> rows() noexcept;

    /** The value style row gives the advanced control at index (the order of advancedParameterIds). */
    static float styleValue (int style, int index) noexcept;

    /** Rows of the "division" and "division2" choices: the 14 note divisions, then the five short extras. */
    static constexpr int numDivisionRows = 19;
    /** The row of a stored division index, clamped into 0..18. */
    static const NoteDivision& divisionRow (int index) noexcept;

    static juce::String percentText (float value, int maximumStringLength);
    static juce::String decibelText (float value, int maximumStringLength);
    static juce::String frequencyText (float hz);

    /** The stereo width of a "width" knob position: 0 at 0, 1 at 0.75, 1.74 at 1. */
    static float widthAmount (float knob) noexcept;
    /** The mid and high bands' gain map: -40 dB at 0, 0 dB at 0.5, +18 dB at 1. */
    static float plainGainDb (float knob) noexcept;
    /** The low band's gain map: plainGainDb with a dead zone at -40 dB below 0.3. */
    static float bandGainDb (float knob) noexcept;
    /** The tone bands' knob maps: the low shelf's, the peak's and the high shelf's frequency, the peak's Q. */
    static float lowBandHz (float knob) noexcept;
    static float midBandHz (float knob) noexcept;
    static float highBandHz (float knob) noexcept;
    static float midBandQ (float knob) noexcept;

    // Pure; the pictures and the echo-chamber view call them from the message thread.
    static RhythmTaps computeRhythm (const RhythmSettings&, double bpm, float echoSeconds, float offsetSeconds) noexcept;
    /** The shift of the "feel" knob: up to a sixteenth note either way, at most 0.25 s. */
    static double feelSeconds (double feel, double bpm) noexcept;
    /** Linear gain of one loop pass for a "feedback" knob position. */
    static float feedbackGain (float knob) noexcept;
    /** Allpass coefficient of a "diffAmount" knob position. */
    static float diffusionCoefficient (float knob) noexcept;
    /** The three tone bands' response in dB (at least -100): set 0 the output's gain knobs, 1 the loop's decay
        knobs; knobs in the order lowFreq, lowGain, lowDecay, midFreq, midRes, midGain, midDecay, highFreq,
        highGain, highDecay. */
    static double toneResponseDb (const float knobs[10], int set, double frequency, double sampleRate) noexcept;
};

/** The short divisions behind the standard ones; stored indexes 14..18 select them. */
constexpr int numEchoExtraDivisions = 5;
extern const NoteDivision echoExtraDivisions[numEchoExtraDivisions];

/** The ids, without prefix, of the 38 echo-chamber parameters a style sets; the order of a remembered style block. */
const juce::StringArray& advancedParameterIds();
} // namespace lumvar
