#pragma once

namespace lumvar
{
/** One saturation character of the echo chamber's loops and output. */
struct SatCurve
{
    int mode = 0;               // 1: the knee follows an envelope of the level; 0: a static curve per sample
    float ceilingDb = 0.0f;
    float knee = 1.0f;          // exponent of the soft knee
    float asymmetry = 0.0f;     // ignored below 0.001 in magnitude
    float makeupThresholdDb = 0.0f;
    float trimDb = 0.0f;
    float makeupMaxDb = 0.0f;
    float loopLowPass1 = 0.0f;  // Hz, 0 for none
    float loopLowPass2 = 0.0f;
    float outputLowPass = 0.0f;
    float outputQ = 0.0f;
    float outputGainDb = 0.0f;
};

/** One filter of a style's output voicing. */
struct StyleFilter
{
    int kind = 0;   // 0 low-pass, 1 high-pass, otherwise peak
    float frequency = 1000.0f, q = 0.707f, gainDb = 0.0f;
};

/** Count of advanced values a style's preset fixes itself; the rest take their defaults. */
constexpr int numStylePresetValues = 31;

/** One style: the values it gives the advanced controls and the voicing the loop tone reads directly. */
struct EchoStyle
{
    const char* name;
    /** By index of advancedParameterIds(), 0..30. */
    float preset[numStylePresetValues];
    StyleFilter filters[4];
    int filterCount;
    // Curve points of the loop's high cut at knob 0.25, 0.5, 1 and low cut at knob 0.3, 0.6, 1.
    float highCutHz[3], highCutDb[3], lowCutHz[3], lowCutDb[3];
    int lowCutStages;

    int ownSatType() const noexcept { return (int) preset[21]; }
};

constexpr int numEchoStyles = 32;
constexpr int numSatTypes = 16;
/** The saturation type that takes its curve from the style. */
constexpr int customSatType = 7;

extern const SatCurve satCurves[numSatTypes];
extern const SatCurve styleSatCurves[numEchoStyles];
extern const EchoStyle echoStyles[numEchoStyles];
} // namespace lumvar
