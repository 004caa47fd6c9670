/*
 * Draws a ring for each tracked input onset, with its radius and opacity computed from the onset's
 * age at paint time. The base class advances the onsets, smooths the parameters through the
 * derived class and decides whether another frame is needed. The derived classes bind their
 * parameters by slot and turn the smoothed values into decay, pre-delay and size, which tick and
 * paint both read.
 */
#include "ui/icons/RippleIcons.h"

#include "effects/classic/Reverb.h"
#include "effects/classic/Shimmer.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
RippleIcon::RippleIcon (int slot, ModulationEngine& engine) { onsets.bind (engine, slot); }

bool RippleIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs);
    const float modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    onsets.update (seconds);
    // This runs before the return expression because ring life and pre-delay must come from the
    // updated values, and because the || there could otherwise skip the smoothing.
    const bool changed = updateParams (paramAlpha, modAlpha);
    // All rings share one delay and life, so the newest is the last to vanish and checking it is
    // enough. With a pre-delay of 0.1 s and a life of 0.45 s, redrawing goes on for 0.55 s after
    // the onset.
    return preDelaySeconds() + ringLife() > onsets.ageOf (newestHit (onsets)) || changed;
}

void RippleIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    const auto light = lightColour (colour);
    const float cx = x + 0.5f * w, cy = y + 0.55f * h;
    // The final radius runs from a quarter to three quarters of the height.
    const float rMax = (0.25f + 0.5f * ringSize()) * h;
    const float life = ringLife();
    const float preDelay = preDelaySeconds();
    const float inner = innerRingLevel();
    // A ring reaches 1 - e^-4, about 98 %, of its radius by the end of its life. Above a life of
    // 1.33 s the floor of 3 takes over, so long decays still open quickly: 95 % after one second.
    const float rate = std::max (4.0f / life, 3.0f);

    for (const auto& hit : onsets.hits)
    {
        // Age counts from the end of the pre-delay and is negative while the ring still waits.
        const auto age = (float) onsets.ageOf (hit) - preDelay;
        if (age < 0.0f || age > life)
            continue;
        const float r = (1.0f - std::exp (-age * rate)) * rMax;
        const float a = std::exp (-6.9f * age / life) * hit.strength;   // 60 dB down at the end of the decay
        // A ring faded below one step of alpha draws nothing; stroking the large ellipse would still cost.
        if (const auto outer = alphaTimes (colour, a); outer.getAlpha() > 0)
        {
            g.setColour (outer);
            g.drawEllipse (cx - 1.5f * r, cy - r, 3.0f * r, 2.0f * r, s);
        }
        if (const auto raised = alphaTimes (light, inner * a); inner > 0.01f && raised.getAlpha() > 0)
        {
            // The inner ring spans from 0.8 r above the centre to 0.2 r below it, so it seems to
            // float over the outer one.
            g.setColour (raised);
            g.drawEllipse (cx - 0.75f * r, cy - 0.8f * r, 1.5f * r, r, 0.85f * s);
        }
    }

    g.setColour (alphaTimes (colour, 0.6f));
    g.fillEllipse (cx - 0.9f * s, cy - 0.9f * s, 1.8f * s, 1.8f * s);
}

//==============================================================================
ReflectIcon::ReflectIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : RippleIcon (slot, engine)
{
    size.bindPlain (tree, engine, pictureIdPrefix (slot, "reflect") + "size");
}

bool ReflectIcon::updateParams (float pa, float ma) { return size.updatePlain (pa, ma, 0.001f); }
// The result is 10 to 100 ms, below the 0.45 s floor of ringLife, so size changes how far these
// rings spread but not how long they last.
float ReflectIcon::decaySeconds() { return 0.01f + 0.09f * juce::jlimit (0.0f, 1.0f, size.value()); }
float ReflectIcon::ringSize() { return juce::jlimit (0.0f, 1.0f, size.value()); }

//==============================================================================
ReverbIcon::ReverbIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : RippleIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "reverb");
    bindPlainAll (tree, engine, p, { { &size, "size" }, { &decay, "decay" }, { &preDelay, "preDelay" },
                                     { &rt60, "rt60" } });
}

bool ReverbIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &size, &decay, &preDelay, &rt60 });
}

float ReverbIcon::decaySeconds() { return (float) Reverb::tailFor (size.value(), decay.value(), 0.0f, rt60.value()); }
// Converts milliseconds to the seconds that onset ages use: 20 becomes 0.02.
float ReverbIcon::preDelaySeconds() { return preDelay.value() / 1000.0f; }
float ReverbIcon::ringSize() { return juce::jlimit (0.0f, 1.0f, size.value()); }

//==============================================================================
ShimmerIcon::ShimmerIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : RippleIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "shimmer");
    bindPlainAll (tree, engine, p, { { &size, "size" }, { &decay, "decay" }, { &shimmer, "shimmer" } });
}

bool ShimmerIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &size, &decay, &shimmer });
}

// The effect's own tail with the shift at unison, where the shifted and plain signals stay alike.
float ShimmerIcon::decaySeconds() { return (float) Shimmer::tailSeconds (size.value(), decay.value(), shimmer.value(), 0.0f, 18000.0f); }
float ShimmerIcon::ringSize() { return juce::jlimit (0.0f, 1.0f, size.value()); }
float ShimmerIcon::innerRingLevel() { return juce::jlimit (0.0f, 1.0f, shimmer.value()); }
} // namespace lumvar::ui
