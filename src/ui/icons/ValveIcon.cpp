/*
 * Shows the valve effect's waveform as a scrolling line over a fill, with the dry sine behind it.
 * tick eases the parameters and follows the slot's level into drive, then calls calibrate to
 * refill the one-cycle wave table once the settings have drifted far enough. paint reads that
 * table at the current phase. Calibration is kept apart from scrolling, so a steady signal moves
 * the picture without recomputing the curve.
 */
#include "ui/icons/ValveIcon.h"

#include "core/ParameterIds.h"
#include "effects/character/ValveEffect.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>

namespace lumvar::ui
{
ValveIcon::ValveIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "valve.";
    input.bindPlain (effects, engine, prefix + "input");
    output.bindPlain (effects, engine, prefix + "output");
    mix.bindPlain (effects, engine, prefix + "mix");
    noisyValue = rawParameter (effects, prefix + "noisy");
    levels.bind (engine, slot);
    noisy = readValue (noisyValue, 0.0f) >= 0.5f;
    // The last-made values stay unset, so the first tick calibrates once more for the settled values.
    const auto s = settings();
    // Called directly rather than through calibrate(), so the wave is filled for the first paint
    // while the calibration count stays at zero.
    ValveEffect::calibrate (drive, std::pow (10.0f, s.inputDb / 20.0f), std::pow (10.0f, s.outputDb / 20.0f), wave.data());
}

ValveIcon::Settings ValveIcon::settings() const noexcept
{
    Settings s;
    // The 0 to 1 knob spans -15 to +15 dB, with 0.5 at 0 dB. Clamping after the offset is added
    // keeps modulation inside that range.
    s.inputDb = juce::jlimit (0.0f, 1.0f, input.base + input.modOffset) * 30.0f - 15.0f;
    s.outputDb = juce::jlimit (0.0f, 1.0f, output.base + output.modOffset) * 30.0f - 15.0f;
    s.mix = juce::jlimit (0.0f, 1.0f, mix.base + mix.modOffset);
    s.noisy = readValue (noisyValue, 0.0f) >= 0.5f;
    return s;
}

void ValveIcon::calibrate() noexcept
{
    const auto s = settings();
    ValveEffect::calibrate (juce::jlimit (0.25f, 1.0f, drive), std::pow (10.0f, s.inputDb / 20.0f),
                            std::pow (10.0f, s.outputDb / 20.0f), wave.data());
    // Remembers what the wave was made for; tick measures drift against these values.
    lastInputDb = s.inputDb;
    lastOutputDb = s.outputDb;
    lastDrive = drive;
    ++calibrations;
}

bool ValveIcon::tick (float seconds)
{
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = input.updatePlain (alphaP, alphaM, 0.001f);
    changed |= output.updatePlain (alphaP, alphaM, 0.001f);
    changed |= mix.updatePlain (alphaP, alphaM, 0.001f);
    changed |= levels.update (seconds, alphaM);
    const bool n = readValue (noisyValue, 0.0f) >= 0.5f;
    if (n != noisy)
    {
        noisy = n;
        changed = true;
    }

    // While audio passes, the level in dB becomes an amplitude, so -6 dB gives about 0.5; when
    // idle the drive returns to 0.5. Very low levels count as zero, which the clamp on the next
    // line lifts to 0.25.
    const float target = levels.activity > 0.0f ? (levels.inDb <= -100.0f ? 0.0f : std::pow (10.0f, levels.inDb / 20.0f)) : 0.5f;
    const float candidate = drive + (juce::jlimit (0.25f, 1.0f, target) - drive) * alphaP;
    // Small steps are dropped rather than snapped: the curve only follows level moves worth a calibration.
    if (std::abs (candidate - drive) > 0.002f)
    {
        drive = candidate;
        changed = true;
    }

    const auto s = settings();
    // Drift is measured from the last calibration, not the last tick, so slow moves add up: seven
    // ticks of 0.03 dB make 0.21 and trigger a new curve.
    if (std::abs (s.inputDb - lastInputDb) > 0.2f || std::abs (s.outputDb - lastOutputDb) > 0.2f
        || std::abs (drive - lastDrive) > 0.02f)
    {
        calibrate();
        changed = true;
    }

    if (levels.activity > 0.0f)
    {
        // At full activity the phase moves 1.6 radians a second, about 3.9 s per cycle. Wrapping
        // it at a full turn keeps float precision, and the wave looks the same across the wrap.
        phase = std::fmod (phase + levels.activity * 1.6f * seconds, juce::MathConstants<float>::twoPi);
        return true;
    }
    return changed;
}

void ValveIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    if (g.getClipBounds().isEmpty())
        return;
    const auto s = settings();
    const float width = iconStrokeWidth (b.getHeight());
    const float x0 = b.getX(), y0 = b.getY(), w = b.getWidth(), h = b.getHeight();

    // Close to full mix the dry line would be almost transparent, so its path is not built.
    if (s.mix < 0.99f)
    {
        juce::Path dry;
        for (int i = 0; i <= 64; ++i)
        {
            const float x = x0 + w * (0.05f + 0.9f * (float) i / 64.0f);
            // 7.853982 is 2.5 pi, or 1.25 cycles, the same span as the wet line below. Change both
            // together or the two waves drift apart across the icon.
            const float y = y0 + h * (0.5f - 0.4f * std::sin (7.853982f * (float) i / 64.0f + phase));
            if (i == 0)
                dry.startNewSubPath (x, y);
            else
                dry.lineTo (x, y);
        }
        strokeIconPath (g, dry, lightColour (colour).withMultipliedAlpha (1.0f - s.mix), 0.85f * width);
    }

    juce::Path wet;
    for (int i = 0; i <= 64; ++i)
    {
        const float t = (float) i / 64.0f;
        const float turns = phase / juce::MathConstants<float>::twoPi + 1.25f * t;
        // The fraction of a turn picks the place in the table: with phase 0, the midpoint t = 0.5
        // gives 0.625 turns and entry 30 of 48.
        const float p = (turns - std::floor (turns)) * (float) curvePoints;
        const int j = (int) std::floor (p) % curvePoints;
        // Interpolates linearly between neighbours; the modulo joins the last entry to the first,
        // so the cycle has no seam.
        const float v = wave[(size_t) j] + (wave[(size_t) ((j + 1) % curvePoints)] - wave[(size_t) j]) * (p - std::floor (p));
        float hash = 0.0f;
        if (s.noisy)
        {
            // The noise depends on the point index alone, so its pattern stays put on screen while
            // the wave scrolls beneath it, and repaints without a tick look the same. It shifts a
            // point by at most 0.0175 of the height.
            const float r = std::abs (std::sin (12.9898f * (float) i) * 43758.547f);
            hash = (r - std::floor (r) - 0.5f) * 0.035f;
        }
        const float x = x0 + w * (0.05f + 0.9f * t);
        // The clamp comes before the noise is added; its margin of 0.04 is wide enough to keep
        // noisy points inside the icon.
        const float y = y0 + h * (juce::jlimit (0.04f, 0.96f, 0.5f - v * 0.6451613f) + hash);
        if (i == 0)
            wet.startNewSubPath (x, y);
        else
            wet.lineTo (x, y);
    }

    // The fill closes a copy along the bottom edge, leaving the wet path open so that its stroke
    // has no sides or base.
    juce::Path fill (wet);
    fill.lineTo (x0 + 0.95f * w, y0 + h);
    fill.lineTo (x0 + 0.05f * w, y0 + h);
    fill.closeSubPath();
    // Louder settings give a denser fill: a summed gain of -6 dB or less gives 0.22, 0 dB gives
    // 0.25 and 30 dB gives 0.40.
    const float a = 0.22f + 0.18f * juce::jlimit (0.0f, 1.0f, (s.inputDb + s.outputDb + 6.0f) / 36.0f);
    g.setGradientFill (juce::ColourGradient (colour.withMultipliedAlpha (a), 0.0f, y0, colour.withAlpha ((juce::uint8) 0),
                                             0.0f, y0 + h, false));
    g.fillPath (fill);
    strokeIconPath (g, wet, colour, width);
}
} // namespace lumvar::ui
