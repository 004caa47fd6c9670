/*
 * Draws pitch effects as travelling sine waves, one for the dry signal and one for each audible
 * voice. tick() updates the input tracker and the subclass's parameters, then advances the shared
 * phase while the input is active. paint() asks the subclass for its dry level and voices and
 * builds each wave with sineTrace(), all from that same phase.
 */
#include "ui/icons/PitchWavesIcons.h"

#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
PitchWavesIcon::PitchWavesIcon (int slot, ModulationEngine& engine) { onsets.bind (engine, slot); }

bool PitchWavesIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs);
    const float modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    onsets.update (seconds);
    // Runs before the activity check, so a moved setting still causes a repaint when the input is
    // silent.
    const bool changed = updateParams (paramAlpha, modAlpha);
    if (! onsets.active)
        return changed;
    // Wrapped so that a long session keeps the phase's float precision: the sines see the same angle.
    constexpr float turn = juce::MathConstants<float>::twoPi;
    // Travel is 1 radian per second at presence 0 and 3 at presence 1.
    phase = std::fmod (phase + (onsets.presence + 0.5f) * 2.0f * seconds, turn);
    return true;
}

juce::Path PitchWavesIcon::sineTrace (juce::Rectangle<float> bounds, float ratio, float amplitude) const
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    constexpr float pi = juce::MathConstants<float>::pi;
    return plotPath (96, [&] (int j)
    {
        // Ratio 1 spans 5 pi, or 2.5 cycles across the plot; an octave up gives 5 cycles and an
        // octave down 1.25.
        const float u = (float) j / 96.0f;
        return juce::Point<float> { x + w * (0.05f + 0.9f * u),
                                    y + h * (0.5f - amplitude * std::sin (ratio * 5.0f * pi * u + phase)) };
    });
}

void PitchWavesIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float s = iconStrokeWidth (bounds.getHeight());
    // Voice waves keep 60% of their height at presence 0 and reach full height at presence 1; the
    // dry wave does not use this factor.
    const float e = 0.6f + 0.4f * onsets.presence;
    strokeIconPath (g, sineTrace (bounds, 1.0f, 0.3f * dryLevel()), alphaTimes (colour, 0.3f), 0.6f * s);

    const auto light = lightColour (colour);
    const auto list = voices();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto [semitones, level] = list[i];
        // Written as a negation so that a NaN level is skipped as well.
        if (! (level > 0.01f))
            continue;
        const auto path = sineTrace (bounds, std::exp2 (semitones / 12.0f), juce::jlimit (0.0f, 1.0f, level) * 0.36f * e);
        // The main stroke belongs to position 0, not to the first audible voice: if voice 0 is
        // silent, the others keep the lighter, thinner stroke.
        if (i == 0)
            strokeIconPath (g, path, colour, s);
        else
            strokeIconPath (g, path, light, 0.85f * s);
    }
}

//==============================================================================
PitchShiftIcon::PitchShiftIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : PitchWavesIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "pitch");
    bindPlainAll (tree, engine, p, { { &pitch, "pitch" }, { &fine, "fine" } });
}

bool PitchShiftIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &pitch, &fine });
}

// fine counts in hundredths of a semitone, so pitch 7 with fine -50 gives 6.5.
std::vector<std::pair<float, float>> PitchShiftIcon::voices() { return { { pitch.value() + 0.01f * fine.value(), 1.0f } }; }

//==============================================================================
OctaverIcon::OctaverIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : PitchWavesIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "octaver");
    bindPlainAll (tree, engine, p, { { &sub, "sub" }, { &sub2, "sub2" }, { &up, "up" }, { &interval, "interval" }, { &dry, "dry" } });
}

bool OctaverIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &sub, &sub2, &up, &interval, &dry });
}

std::vector<std::pair<float, float>> OctaverIcon::voices()
{
    // The order matters, because the first entry takes the main stroke. The interval is rounded
    // after smoothing, so its wave changes in whole semitones while its level glides.
    return { { -12.0f, sub.value() }, { -24.0f, sub2.value() }, { (float) std::lround (interval.value()), up.value() } };
}

float OctaverIcon::dryLevel() { return juce::jlimit (0.0f, 1.0f, dry.value()); }
} // namespace lumvar::ui
