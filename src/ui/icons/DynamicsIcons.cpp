/*
 * Draws three before-and-after waveform pictures that react to the level of the sound in their
 * slot. Each constructor binds its parameters and a level follower, tick moves the smoothed state
 * and reports whether a redraw is needed, and paint only reads that state. The pummel and clipper
 * pictures let their level jump up and glide down through riseOrGlide, while the transient picture
 * smooths a flash of its own. The clipping curves come from the effects' own static functions, so
 * picture and sound share the same formulas.
 */
#include "ui/icons/DynamicsIcons.h"

#include "effects/character/PummelEffect.h"
#include "effects/time/ClipperEffect.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Point 0 sits at 5 % of the width and point 64 at 95 %.
float traceX (float x, float w, int i) noexcept { return x + (0.05f + 0.9f * (float) i / 64.0f) * w; }

/** A rise that jumps up and glides down with the given time constant, settling within eps. */
bool riseOrGlide (float& value, float target, float eps, float seconds, float fallMs) noexcept
{
    // Inside eps the value is left where it is, slightly off the target, so that the icon can stop
    // asking for redraws.
    if (std::abs (target - value) <= eps)
        return false;
    // The step depends on elapsed time, not on the number of ticks: 15 ms against a fall time of
    // 150 ms closes 1 - e^-0.1, about 9.5 % of the gap.
    value = target > value ? target : value + (target - value) * (1.0f - std::exp (-seconds * 1000.0f / fallMs));
    return true;
}
} // namespace

//==============================================================================
TransientIcon::TransientIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
{
    const auto p = pictureIdPrefix (slot, "transient");
    bindPlainAll (tree, engine, p, { { &attack, "attack" }, { &sustain, "sustain" } });
    level.bind (engine, slot);
}

bool TransientIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    const bool moved = updatePlainAll (pa, ma, 0.001f, { &attack, &sustain });
    // Run on its own line so that the early return and the || below cannot skip it.
    const bool heard = level.update (seconds, ma);
    // -30 dB or less gives no flash, -18 dB half and -6 dB or more a full one, scaled down as
    // activity fades.
    const float target = juce::jlimit (0.0f, 1.0f, (level.inDb + 30.0f) / 24.0f) * level.activity;
    if (std::abs (target - flash) > 0.002f)
    {
        // The rise is a fixed 0.6 of the gap per tick, so towards a target of 1 it goes 0, 0.6,
        // 0.84; the fall uses the time-based alpha.
        flash += (target - flash) * (target > flash ? 0.6f : pa);
        return true;
    }
    return moved || heard;
}

void TransientIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    // Zero lies at 0.9 of the height and the cap of 1.15 at 0.12. As both envelopes are scaled by
    // 0.6, a boost beyond roughly 5.6 dB flattens at the peak.
    const auto traceY = [y, h] (float v) { return y + (0.9f - std::min (v, 1.15f) * 0.78f / 1.15f) * h; };

    const auto envelope = [] (float u)
    {
        // Silence up to 0.18, a straight rise to 1 at 0.24, then an exponential decay to about
        // 0.02 at the right edge.
        return u < 0.18f ? 0.0f : u < 0.24f ? (u - 0.18f) / 0.06f : std::exp (-(u - 0.24f) * 5.0f);
    };
    const auto before = plotPath (64, [&] (int i) {
        return juce::Point<float> { traceX (x, w, i), traceY (0.6f * envelope ((float) i / 64.0f)) };
    });
    const auto after = plotPath (64, [&] (int i)
    {
        const float u = (float) i / 64.0f;
        // Attack acts alone from 0.18 to 0.32. Sustain then fades in over a sixth of the width: at
        // u = 0.4 it has 0.08 * 6 = 0.48 of its effect, or 4.3 dB for a sustain of 1.
        const float gainDb = u >= 0.18f && u < 0.32f ? 9.0f * attack.value()
                                                     : 9.0f * sustain.value() * juce::jlimit (0.0f, 1.0f, (u - 0.32f) * 6.0f);
        return juce::Point<float> { traceX (x, w, i), traceY (0.6f * gainOfDb (gainDb) * envelope (u)) };
    });

    strokeIconPath (g, before, alphaTimes (colour, 0.3f), 0.6f * s);
    fillUnderCurve (g, after, bounds, colour);
    strokeIconPath (g, after, alphaTimes (colour, 0.65f + 0.35f * flash), (1.0f + 0.25f * flash) * s);
}

//==============================================================================
PummelIcon::PummelIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
{
    const auto p = pictureIdPrefix (slot, "pummel");
    bindPlainAll (tree, engine, p, { { &crush, "crush" }, { &crunch, "crunch" }, { &darkness, "darkness" } });
    level.bind (engine, slot);
}

bool PummelIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = updatePlainAll (pa, ma, 0.001f, { &crush, &crunch, &darkness });
    // The update stands first in the || so that it runs even when a parameter has already changed.
    changed = level.update (seconds, ma) || changed;
    // 3 dB above the input while audio flows, -12 dB in silence.
    const float target = level.activity * (level.inDb + 3.0f) - 12.0f * (1.0f - level.activity);
    // riseOrGlide also has to come before the ||, or signalDb would freeze while a knob moves.
    return riseOrGlide (signalDb, target, 0.05f, seconds, 150.0f) || changed;
}

// Returns the gain of the faint trace (a), the gain into the clipper (f), and the weights of a
// plain sine (u) and the clipped one (v) that afterAt adds up. Both traces depend on signalDb, so
// they grow with the input.
PummelIcon::Drive PummelIcon::drive() const noexcept
{
    const float driveDb = PummelEffect::crushDb (crush.value()) + signalDb;
    const float d = gainOfDb (PummelEffect::gainCurve (driveDb));
    const float f = gainOfDb (31.0f * juce::jlimit (0.0f, 1.0f, crunch.value())) * d;
    // The power keeps low settings mild: a darkness of 0.25 gives 0.125.
    const float dark = std::pow (juce::jlimit (0.0f, 1.0f, darkness.value()), 1.5f);
    // The unclipped wave scaled to the clipped one's peak, f / (1 + (f / 0.34)^8)^(1/8).
    return { gainOfDb (driveDb), f, PummelEffect::softClip (f) * dark, 1.0f - dark };
}

float PummelIcon::beforeAt (int i) const noexcept
{
    const float k = std::sin (twoPi * (float) i / 64.0f);
    // For small drive this is the sine times a / 0.34; for large drive it levels off at 0.425 /
    // 0.34 = 1.25, beyond the guides but inside the 1.3 limit of the plot.
    return std::tanh (k * drive().a / 0.425f) * 0.425f / 0.34f;
}

float PummelIcon::afterAt (int i) const noexcept
{
    const auto dr = drive();
    const float k = std::sin (twoPi * (float) i / 64.0f);
    // At the crest, k = 1, the two parts sum to softClip (f) whatever the darkness, so darkness
    // rounds the wave without lowering its peak.
    return (dr.v * PummelEffect::softClip (dr.f * k) + dr.u * k) / 0.34f;
}

void PummelIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    // A value of 1 lies 0.36 of the height from the centre line.
    const auto traceY = [y, h] (float v) { return y + (0.5f - juce::jlimit (-1.3f, 1.3f, v) * 0.36f) * h; };

    for (const float v : { 1.0f, -1.0f })
        strokeIconLine (g, { x + 0.05f * w, traceY (v) }, { x + 0.95f * w, traceY (v) },
                        alphaTimes (colour, 0.35f), 0.6f * s);

    const auto before = plotPath (64, [&] (int i) { return juce::Point<float> { traceX (x, w, i), traceY (beforeAt (i)) }; });
    const auto after = plotPath (64, [&] (int i) { return juce::Point<float> { traceX (x, w, i), traceY (afterAt (i)) }; });
    strokeIconPath (g, before, alphaTimes (colour, 0.22f), 0.6f * s);
    strokeIconPath (g, after, colour, s);
}

//==============================================================================
ClipperIcon::ClipperIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
{
    const auto p = pictureIdPrefix (slot, "clipper");
    bindPlainAll (tree, engine, p, { { &input, "input" }, { &ceiling, "ceiling" }, { &softness, "softness" } });
    level.bind (engine, slot);
    // Must follow the binding, since ceilingGain reads the ceiling parameter. It matches the idle
    // target in tick, so a silent icon starts at rest.
    peak = 1.6f * ceilingGain();
}

float ClipperIcon::ceilingGain() const noexcept { return gainOfDb (ceiling.value()); }

bool ClipperIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    const bool a = input.updatePlain (pa, ma, 0.01f);
    const bool b = ceiling.updatePlain (pa, ma, 0.01f);
    const bool c = softness.updatePlain (pa, ma, 0.001f);
    const bool d = level.update (seconds, ma);
    // Idle, 1.6 times the ceiling, so the resting picture still shows the clip.
    const float target = std::min (2.5f, 1.6f * ceilingGain() * (1.0f - level.activity)
                                             + level.activity * gainOfDb (input.value() + level.inDb));
    return riseOrGlide (peak, target, 0.002f, seconds, 150.0f) || a || b || c || d;
}

void ClipperIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    const float e = ceilingGain();
    // Values past 1.25 are held at the plot's edge, so a loud faint trace gets flat tops there
    // even though its peak may go up to 2.5.
    const auto traceY = [y, h] (float v) { return y + (0.5f - juce::jlimit (-1.25f, 1.25f, v) * 0.38f) * h; };

    for (const float v : { e, -e })
        strokeIconLine (g, { x + 0.05f * w, traceY (v) }, { x + 0.95f * w, traceY (v) },
                        alphaTimes (colour, 0.3f), 0.6f * s);

    const float soft = softness.value();
    const auto sineAt = [this] (int i) { return std::sin (twoPi * (float) i / 64.0f) * peak; };
    const auto before = plotPath (64, [&] (int i) { return juce::Point<float> { traceX (x, w, i), traceY (sineAt (i)) }; });
    const auto after = plotPath (64, [&] (int i) {
        // Clips the same samples that the faint trace shows, so the gap between the two is exactly
        // what the clipper removes.
        return juce::Point<float> { traceX (x, w, i), traceY (ClipperEffect::softClip (sineAt (i), e, soft)) };
    });
    strokeIconPath (g, before, alphaTimes (colour, 0.25f), 0.6f * s);
    strokeIconPath (g, after, colour, s);
}
} // namespace lumvar::ui
