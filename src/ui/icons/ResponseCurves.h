#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace lumvar::ui
{
/** The response pictures' frequency axis: 97 points, 20 Hz to 20 kHz, spread over 5 % to 95 % of the width. */
namespace response
{
constexpr int numPoints = 97;
using Curve = std::array<float, numPoints>;

/** Horizontal fraction of point i. */
inline float pointX (int i) noexcept { return 0.05f + 0.9f * (float) i / 96.0f; }
/** Frequency of point i, in single precision as the pictures compute it. */
inline float pointHz (int i) noexcept { return 20.0f * std::pow (1000.0f, (float) i / 96.0f); }
/** Frequency at a horizontal fraction, and the fraction of a frequency. */
inline float hzAtX (float x) noexcept { return 20.0f * std::pow (1000.0f, (x - 0.05f) / 0.9f); }
inline float xOfHz (float hz) noexcept { return 0.05f + 0.9f * std::log (hz / 20.0f) / std::log (1000.0f); }

/** The rate every response is designed at, whatever rate the audio runs at. */
constexpr double designRate = 48000.0;
} // namespace response

// dB to a height fraction from the top, limited to 0.05..0.95.
inline float clampHeight (float y) noexcept { return y < 0.05f ? 0.05f : std::min (y, 0.95f); }
inline float eqCurveY (float dB) noexcept { return clampHeight (0.5f - dB * 0.4f / 18.0f); }
inline float singleBandCurveY (float dB) noexcept { return clampHeight (0.5f - dB * 0.4f / 24.0f); }
inline float toneEqCurveY (float dB) noexcept { return clampHeight (0.42f - dB * 0.37f / 15.0f); }
inline float filterCurveY (float dB) noexcept { return clampHeight (0.42f - dB * 0.011041666f); }
inline float notchCurveY (float dB) noexcept { return clampHeight (0.3f - dB * 0.013541666f); }

/** One curve of dB values through a mapper; filled below only when taller than 80 px. */
void drawResponseCurve (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour, const float values[response::numPoints],
                        float (*toY) (float dB));
/** A primary and a fading secondary curve of height fractions; the secondary first, light and thinner, never filled. */
void drawResponseCurvePair (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour, const float primary[response::numPoints],
                            const float secondary[response::numPoints], float secondaryVisibility);

/** Magnitude in dB of a normalised biquad {b0, b1, b2, a1, a2} at the design rate. */
float biquadMagnitudeDb (const float section[5], double frequencyHz) noexcept;

/** The raised-cosine cross-fade of a picture's curves when a discrete setting changes. In tick: setKey, then
    smooth the continuous values, then when advance says so recompute target and blend. A key change during a
    fade starts the next one from what is shown, so a line never jumps. */
template <int Curves>
struct CurveMorph
{
    int key = 0;
    float progress = 1.0f;
    std::array<response::Curve, Curves> old {}, target {}, shown {};

    /** True when the key changed: the fade restarts from what is shown. */
    bool setKey (int newKey) noexcept
    {
        if (newKey == key)
            return false;
        key = newKey;
        old = shown;
        progress = 0.0f;
        return true;
    }

    /** Advances a running fade; true when the targets must be recomputed and blended (a fade runs or a value moved). */
    bool advance (float seconds, float morphMs, bool moved) noexcept
    {
        if (progress < 1.0f)
        {
            progress = morphMs <= 0.0f ? 1.0f : std::min (1.0f, progress + seconds * 1000.0f / morphMs);
            return true;
        }
        return moved;
    }

    /** shown = old + (target - old) x the raised-cosine weight, both first floored where a picture asks. */
    void blend (float floor = std::numeric_limits<float>::lowest()) noexcept
    {
        const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * progress);
        for (size_t c = 0; c < (size_t) Curves; ++c)
            for (size_t i = 0; i < (size_t) response::numPoints; ++i)
            {
                const float o = std::max (old[c][i], floor), t = std::max (target[c][i], floor);
                shown[c][i] = o + (t - o) * w;
            }
    }

    /** At construction, once the targets are computed: settled on them. */
    void settle() noexcept
    {
        shown = old = target;
        progress = 1.0f;
    }
};
} // namespace lumvar::ui
