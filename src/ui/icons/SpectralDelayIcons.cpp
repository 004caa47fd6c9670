/*
 * Draws two delay charts: horizontal position stands for frequency, vertical position for delay,
 * and both hang from the shared no-delay line. In each icon the constructor binds the live
 * parameters, tick() moves the smoothed values forward and reports whether anything changed, and
 * paint() turns the current values into shapes without altering them. echoY() and echoStrength()
 * place and weight the direct row and its two repeats, so the two charts treat echoes alike.
 * ScatterIcon also holds random delays, which are written only by its constructor and tick().
 */
#include "ui/icons/SpectralDelayIcons.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
CascadeIcon::CascadeIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::cascade);
    time.bind (effects, engine, prefix + "time", 0.3f, true);
    center.bind (effects, engine, prefix + "center", 1000.0f, true);
    width.bind (effects, engine, prefix + "width", 4.0f, false);
    feedback.bind (effects, engine, prefix + "feedback", 0.3f, false);
}

bool CascadeIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    // The results are joined with |= and not ||, because a short circuit would skip the remaining
    // updates and leave those parameters behind for a tick.
    bool changed = time.update (paramAlpha, modAlpha, 0.001f);
    changed |= center.update (paramAlpha, modAlpha, 0.0005f);
    changed |= width.update (paramAlpha, modAlpha, 0.001f);
    changed |= feedback.update (paramAlpha, modAlpha, 0.001f);
    return changed;
}

void CascadeIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const float sw = iconStrokeWidth (b.getHeight());
    const float c = juce::jlimit (20.0f, 20000.0f, center.value()), w = juce::jlimit (0.25f, 10.0f, width.value());
    const float t = time.value(), fb = feedback.value();
    spectral::drawZeroDelayLine (g, b, colour);
    // Runs from the last repeat to the direct row, so the strong direct curve ends up on top of
    // the fainter ones.
    for (int n = 2; n >= 0; --n)
    {
        // Rows below 0.05 are skipped: at feedback 0.3 the second repeat has 0.8 * 0.09 = 0.072
        // and stays, at 0.2 it has 0.032 and goes.
        const float k = spectral::echoStrength (n, fb);
        if (k < 0.05f)
            continue;
        juce::Path path;
        for (int i = 0; i <= 120; ++i)
        {
            const float x = 0.05f + 0.9f * (float) i / 120.0f;
            // The inverse of spectral::spectrumX(), so the curve's lowest point of delay lines up
            // with the centre dot below.
            const float f = 20.0f * std::pow (1000.0f, (x - 0.05f) / 0.9f);
            // Delay fraction: octaves from the centre divided by the width, held at 1. With a
            // centre of 1000 Hz and a width of 4, 4000 Hz is two octaves away and gives 0.5, while
            // 20 Hz is beyond four octaves and gives 1.
            const float d = std::min (1.0f, std::abs (std::log2 (std::max (f, 20.0f)) - std::log2 (c)) / w);
            const auto p = juce::Point<float> (b.getX() + x * b.getWidth(),
                                               b.getY() + std::min (0.95f, spectral::echoY (n, t, d)) * b.getHeight());
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        if (n == 0)
            strokeIconPath (g, path, colour, sw);
        else
            strokeIconPath (g, path, alphaTimes (spectral::paleColour (colour), k), 0.8f * sw);
    }
    // At the centre the delay fraction is 0, so every row touches the no-delay line there and the
    // dot marks that point.
    const float xc = juce::jlimit (0.05f, 0.95f, spectral::spectrumX (center.value()));
    g.setColour (colour);
    const float r = 1.2f * sw;
    g.fillEllipse (b.getX() + xc * b.getWidth() - r, b.getY() + 0.1f * b.getHeight() - r, 2.0f * r, 2.0f * r);
}

//==============================================================================
ScatterIcon::ScatterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::scatter);
    time.bind (effects, engine, prefix + "time", 0.3f, true);
    feedback.bind (effects, engine, prefix + "feedback", 0.3f, false);
    speed.bind (effects, engine, prefix + "speed", 0.2f, false);
    counter.bind (slotIndicatorValue (engine, slot, 0));
    // Target and shown delays start equal, so nothing glides at first. The seed is fixed, so each
    // new icon begins with the same pattern.
    for (size_t i = 0; i < targetDelay.size(); ++i)
        targetDelay[i] = shownDelay[i] = spectral::randomDraw (randomState);
}

bool ScatterIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = time.update (paramAlpha, modAlpha, 0.001f);
    changed |= feedback.update (paramAlpha, modAlpha, 0.001f);
    changed |= speed.update (paramAlpha, modAlpha, 0.001f);

    // advance() counts ticks, so it must be called exactly once per tick.
    if (counter.advance())
    {
        // The effect's chance per analysed frame of 512 samples, s^2 / 4, carried over this tick.
        const float s = juce::jlimit (0.0f, 1.0f, speed.value());
        // Chance of at least one redraw in this tick. At speed 0.2 the chance per frame is 0.01,
        // and a tick of 1/60 s spans 1.5625 frames, giving 1 - 0.99^1.5625, about 0.0156. At speed
        // 0 it is 0, which no draw can fall below, so the targets stay put.
        const float p = 1.0f - std::pow (1.0f - 0.25f * s * s, seconds / 0.010666667f);
        for (auto& target : targetDelay)
            if (p > spectral::randomDraw (randomState))
                target = spectral::randomDraw (randomState);
    }
    // Outside the running check, so dots already on their way still reach their targets after the
    // effect stops.
    for (size_t i = 0; i < shownDelay.size(); ++i)
        changed |= smoothTowards (shownDelay[i], targetDelay[i], paramAlpha, 0.001f);
    return changed;
}

void ScatterIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const float sw = iconStrokeWidth (b.getHeight());
    const float t = time.value(), fb = feedback.value();
    spectral::drawZeroDelayLine (g, b, colour);
    for (int n = 2; n >= 0; --n)
    {
        const float k = spectral::echoStrength (n, fb);
        if (k < 0.05f)
            continue;
        g.setColour (n == 0 ? colour : alphaTimes (spectral::paleColour (colour), k));
        const float r = n == 0 ? sw : 0.8f * sw;
        for (int i = 0; i < spectral::numBars; ++i)
        {
            // A dot past the bottom is left out, not pinned there as the cascade's curve is. The
            // direct row reaches 0.9 at most, so this affects only the repeats.
            const float y = spectral::echoY (n, t, shownDelay[(size_t) i]);
            if (y > 0.92f)
                continue;
            const float x = spectral::barCentre (i);
            g.fillEllipse (b.getX() + x * b.getWidth() - r, b.getY() + y * b.getHeight() - r, 2.0f * r, 2.0f * r);
        }
    }
}
} // namespace lumvar::ui
