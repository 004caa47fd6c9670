/*
 * Plots a notch response for two channels whose frequencies may differ. Each tick reads the
 * parameters as base values plus modulation offsets, smooths the two separately, derives how
 * visible the second curve is and recomputes both point lists only if something moved. Frequencies
 * are held in octaves, so a glide covers equal musical distance in equal steps, and become Hz
 * again in recompute(). paint() draws the stored points without further calculation.
 */
#include "ui/icons/NotchIcon.h"

#include "core/ParameterIds.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"
#include "ui/icons/ResponseCurves.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
float clampedOctaves (float hz) { return std::log2 (juce::jlimit (20.0f, 20000.0f, hz)); }
} // namespace

// Takes the inputs over unsmoothed, so the picture starts in place instead of gliding from the
// defaults. The offsets must be set before visibilityFor() and recompute(), which read them.
NotchIcon::NotchIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "notch.";
    rawFreq = rawParameter (effects, prefix + "freq");
    rawWidth = rawParameter (effects, prefix + "width");
    rawDepth = rawParameter (effects, prefix + "depth");
    modWidth = displayParameter (engine, prefix + "width");
    modDepth = displayParameter (engine, prefix + "depth");
    pair = stereoParameter (engine, prefix + "freq");

    const auto in = readInputs();
    freq = in.freq;
    width = in.width;
    depth = in.depth;
    leftOffset = in.leftOffset;
    rightOffset = in.rightOffset;
    widthOffset = in.widthOffset;
    depthOffset = in.depthOffset;
    // The same rule as every tick, so the right curve cannot drop out on the first frame.
    visibility = visibilityFor();
    recompute();
}

// Turns absolute values into bases and offsets. With a base of 1000 Hz and channels at 1000 and
// 2000 Hz, the offsets are 0 and 1 octave. Without a channel pair both channels use the base, so
// no split appears.
NotchIcon::Inputs NotchIcon::readInputs() const noexcept
{
    Inputs in;
    in.freq = clampedOctaves (readValue (rawFreq, 1000.0f));
    const float w = readValue (rawWidth, 1.0f), d = readValue (rawDepth, 1.0f);
    in.width = w;
    in.depth = d;
    const float base = std::exp2 (in.freq);
    const float l = pair != nullptr ? (*pair)[0].load (std::memory_order_relaxed) : base;
    const float r = pair != nullptr ? (*pair)[1].load (std::memory_order_relaxed) : base;
    in.leftOffset = clampedOctaves (l) - in.freq;
    in.rightOffset = clampedOctaves (r) - in.freq;
    in.widthOffset = readValue (modWidth, w) - w;
    in.depthOffset = readValue (modDepth, d) - d;
    return in;
}

float NotchIcon::visibilityFor() const noexcept
{
    // Hidden up to a split of 0.02 octave, half visible at 0.045 and full from 0.07, so tiny
    // differences do not draw a second line.
    return juce::jlimit (0.0f, 1.0f, (std::abs (leftOffset - rightOffset) - 0.02f) / 0.05f);
}

// Each section is one minus d times a band-pass, with real part re and imaginary part im. The
// squared magnitude under 20 * log10 counts the section twice, which gives the cascade.
float NotchIcon::notchDb (float f, float fn, float w, float d) noexcept
{
    // Never narrower than about 0.3 octave, so the drawn notch stays visible.
    const float span = std::exp2 (std::max (std::sqrt (w * w + 0.09f), 0.01f));
    // At full depth this q puts the -3 dB points of the cascade span's octaves apart: a width of 1
    // gives span 2.06 and q 2.10.
    const float q = 1.554f * std::sqrt (span) / (span - 1.0f);
    const float x = f / std::max (fn, 1.0f);
    const float a = x / q;
    const float g = 1.0f - x * x;
    const float l = a * a + g * g;
    const float re = 1.0f - d * a * a / l;
    const float im = d * g * a / l;
    // On the notch itself g is 0 and the level is 40 * log10 (1 - d), so a depth of 0.5 gives -12
    // dB. The floor stops a full notch at -240 dB instead of minus infinity.
    return 20.0f * std::log10 (std::max (re * re + im * im, 1.0e-12f));
}

void NotchIcon::computePoints (Points& out, float fn) const noexcept
{
    const float w = juce::jlimit (0.05f, 4.0f, width + widthOffset);
    const float d = juce::jlimit (0.0f, 1.0f, depth + depthOffset);
    // Places the notch on the logarithmic axis, where 20 Hz is 0.05 and 20 kHz is 0.95. At 1000 Hz
    // own is 0.560, so its point goes between samples 54 and 55.
    const float own = 0.05f + 0.9f * std::log (juce::jlimit (20.0f, 20000.0f, fn) / 20.0f) / std::log (1000.0f);
    // A notch at either end needs no extra point, since the even samples already include the ends.
    bool written = ! (own > 0.05f && own < 0.95f);
    int n = 0;
    for (int j = 0; j < 97; ++j)
    {
        const float x = 0.05f + 0.9f * (float) j / 96.0f;
        // Inserting before the first sample to the right keeps x in ascending order, which the
        // line drawing relies on.
        if (! written && own < x)
        {
            out[(size_t) n++] = { own, notchCurveY (notchDb (fn, fn, w, d)) };
            written = true;
        }
        const float f = 20.0f * std::pow (1000.0f, (x - 0.05f) / 0.9f);
        out[(size_t) n++] = { x, notchCurveY (notchDb (f, fn, w, d)) };
    }
    // Without an extra point only 97 slots are filled; repeating the last point fills the array
    // without changing the line.
    for (; n < numPoints; ++n)
        out[(size_t) n] = out[(size_t) n - 1];
}

void NotchIcon::recompute() noexcept
{
    computePoints (left, std::exp2 (freq + leftOffset));
    computePoints (right, std::exp2 (freq + rightOffset));
}

bool NotchIcon::tick (float seconds)
{
    const auto in = readInputs();
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = smoothTowards (freq, in.freq, alphaP, 0.002f);
    changed |= smoothTowards (width, in.width, alphaP, 0.001f);
    changed |= smoothTowards (depth, in.depth, alphaP, 0.001f);
    changed |= smoothTowards (leftOffset, in.leftOffset, alphaM, 0.002f);
    changed |= smoothTowards (rightOffset, in.rightOffset, alphaM, 0.002f);
    changed |= smoothTowards (widthOffset, in.widthOffset, alphaM, 0.001f);
    changed |= smoothTowards (depthOffset, in.depthOffset, alphaM, 0.001f);
    // Derived after the offsets have stepped, so the fade belongs to the curves about to be drawn.
    const float v = visibilityFor();
    const bool moved = std::abs (v - visibility) > 0.001f;
    visibility = v;
    if (! changed && ! moved)
        return false;
    recompute();
    return true;
}

// Both arrays must hold count points. The secondary goes first so that the primary and its fill
// lie over it, and its path is not built while it is invisible.
void drawPointCurvePair (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour,
                         const NotchIcon::Point* primary, const NotchIcon::Point* secondary, int count,
                         float secondaryVisibility)
{
    const auto pathOf = [&] (const NotchIcon::Point* p) {
        juce::Path path;
        for (int i = 0; i < count; ++i)
        {
            const juce::Point<float> at (b.getX() + b.getWidth() * p[i].x, b.getY() + b.getHeight() * p[i].height);
            if (i == 0)
                path.startNewSubPath (at);
            else
                path.lineTo (at);
        }
        return path;
    };
    const float width = iconStrokeWidth (b.getHeight());
    if (secondaryVisibility > 0.0f)
        strokeIconPath (g, pathOf (secondary),
                        lightColour (colour).withMultipliedAlpha (secondaryVisibility), 0.85f * width);

    const auto line = pathOf (primary);
    fillUnderCurve (g, line, b, colour);
    strokeIconPath (g, line, colour, width);
}

void NotchIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    drawPointCurvePair (g, bounds, colour, left.data(), right.data(), numPoints, visibility);
}
} // namespace lumvar::ui
