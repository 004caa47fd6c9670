/*
 * Draws three before-and-after pictures of level against time, each a pale reference curve with
 * the effect's own curve filled and stroked over it by drawPair(). tick() smooths the bound
 * parameters and returns whether they moved; paint() clamps the values and feeds them to static
 * shape functions that hold no state. The reverb and smear pictures use linear time axes, while
 * the stretch picture uses a logarithmic one.
 */
#include "ui/icons/SpectralEnvelopeIcons.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
/** The pale reference stroked thin, then the effect's curve filled below and stroked on top. */
void drawPair (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour, const juce::Path& dry, juce::Colour dryColour,
               float dryWidth, const juce::Path& wet)
{
    const float sw = iconStrokeWidth (b.getHeight());
    // The reference goes down first, so the fill and the main stroke cover it where the two curves
    // overlap.
    strokeIconPath (g, dry, dryColour, dryWidth * sw);
    fillUnderCurve (g, wet, b, colour);
    strokeIconPath (g, wet, colour, sw);
}
} // namespace

//==============================================================================
SpecReverbIcon::SpecReverbIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::spreverb);
    decay.bind (effects, engine, prefix + "decay", 3.0f, true);
    damping.bind (effects, engine, prefix + "damping", 0.3f, false);
    freezeRaw = rawParameter (effects, prefix + "freeze");
    // Starts at the switch's present state, so an icon created while frozen shows the flat tail at
    // once and does not animate into it.
    freeze = readValue (freezeRaw, 0.0f) > 0.5f ? 1.0f : 0.0f;
}

bool SpecReverbIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = decay.update (paramAlpha, modAlpha, 0.001f);
    changed |= damping.update (paramAlpha, modAlpha, 0.001f);
    const float target = readValue (freezeRaw, 0.0f) > 0.5f ? 1.0f : 0.0f;
    // The switch has two states, but the shown amount glides between them, so the tail bends into
    // the flat line and back.
    changed |= smoothTowards (freeze, target, smoothingAlpha (seconds, 0.5f * morphMs), 0.002f);
    return changed;
}

// The tail falls in a straight line from 0.15 to 0.9 of the height, reaching the baseline t
// seconds after the onset. The freeze amount f scales that fall: at 1 the tail stays level at
// 0.15, at 0.5 it drops half as far.
juce::Path SpecReverbIcon::decayPath (juce::Rectangle<float> b, float t, float f)
{
    // The plot span of 0.9 stands for 4 seconds: the onset lies 0.05625 in, which is 0.25 s, and
    // the remaining 0.84375 holds the other 3.75 s.
    constexpr float onset = 0.10625f;
    juce::Path path;
    path.startNewSubPath (spectral::at (b, 0.05f, 0.9f));
    path.lineTo (spectral::at (b, onset, 0.9f));
    path.lineTo (spectral::at (b, onset, 0.15f));
    for (int i = 1; i <= 40; ++i)
    {
        // A 3.75-second window after the onset.
        const float fall = juce::jlimit (0.0f, 1.0f, (3.75f * (float) i / 40.0f) / std::max (t, 0.01f));
        // With t = 3 and no freeze, point 20 is 1.875 s after the onset: fall is 0.625 and y is
        // 0.15 + 0.75 * 0.625, about 0.619.
        path.lineTo (spectral::at (b, onset + (0.95f - onset) * (float) i / 40.0f, 0.15f + 0.75f * (1.0f - f) * fall));
    }
    return path;
}

void SpecReverbIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    // Full damping leaves a tenth of the decay time, so the pale tail never vanishes. A decay of 3
    // s with damping 0.3 gives 0.73 * 3 = 2.19 s. Without damping, or when fully frozen, the two
    // tails coincide.
    const float d = juce::jlimit (0.1f, 20.0f, decay.value()), damp = juce::jlimit (0.0f, 1.0f, damping.value());
    drawPair (g, b, colour, decayPath (b, (1.0f - 0.9f * damp) * d, freeze), spectral::paleColour (colour), 0.85f,
              decayPath (b, d, freeze));
}

//==============================================================================
SmearIcon::SmearIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    time.bind (effects, engine, effectParamPrefix (slot, pid::smear) + "time", 0.5f, true);
}

bool SmearIcon::tick (float seconds)
{
    return time.update (smoothingAlpha (seconds, smoothingMs), smoothingAlpha (seconds, modSmoothingMs), 0.001f);
}

// Each onset jumps to 1 and decays with a time constant of 0.08 s, so 0.08 s later it is at about
// 0.37. Taking the maximum and not the sum keeps the result within 0..1; before the first onset it
// is 0.
float SmearIcon::transientEnvelope (float t) noexcept
{
    float v = 0.0f;
    for (float onset : { 0.2f, 1.2f, 2.2f })
        if (onset <= t)
            v = std::max (v, std::exp (-(t - onset) / 0.08f));
    return v;
}

std::array<float, 181> SmearIcon::smearedEnvelope (float seconds) noexcept
{
    // A one-pole smoother stepped every 1/60 s over the 3-second window.
    const float c = 1.0f - std::exp (-(1.0f / 60.0f) / juce::jlimit (0.01f, 8.0f, seconds));
    std::array<float, 181> values {};
    float s = 0.0f;
    // 180 steps over 3 seconds make each step 1/60 s, the interval the coefficient is computed
    // for. Changing the point count means changing the coefficient, the array size and the plots
    // in paint() together.
    for (int i = 0; i <= 180; ++i)
    {
        // A time of 0.5 s gives a coefficient of about 0.033, so each transient rises only a
        // little and trails off slowly. Since the input stays within 0..1, so does the smoothed
        // value.
        s += (transientEnvelope (3.0f * (float) i / 180.0f) - s) * c;
        values[(size_t) i] = s;
    }
    return values;
}

void SmearIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    // The smoother needs all earlier points, so the curve is computed once here and the plot below
    // looks it up by index.
    const auto smeared = smearedEnvelope (time.value());
    const auto dry = spectral::plotCurve (b, 180, [] (float, int i)
                                          { return spectral::levelY (transientEnvelope (3.0f * (float) i / 180.0f)); });
    const auto wet = spectral::plotCurve (b, 180, [&] (float, int i) { return spectral::levelY (smeared[(size_t) i]); });
    drawPair (g, b, colour, dry, alphaTimes (spectral::paleColour (colour), 0.4f), 0.8f, wet);
}

//==============================================================================
StretchIcon::StretchIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::stretch);
    stretch.bind (effects, engine, prefix + "stretch", 4.0f, true);
    random.bind (effects, engine, prefix + "random", 0.0f, false);
}

bool StretchIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = stretch.update (paramAlpha, modAlpha, 0.001f);
    changed |= random.update (paramAlpha, modAlpha, 0.001f);
    return changed;
}

// A linear rise over 30 ms, then a decay by a factor of e every 0.25 s. The max() holds the
// exponential at 1 during the rise, so the peak of exactly 1 falls at t = 0.03.
float StretchIcon::envelopeShape (float t) noexcept
{
    return std::exp (-4.0f * std::max (t - 0.03f, 0.0f)) * std::min (t / 0.03f, 1.0f);
}

void StretchIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const float s = juce::jlimit (1.0f, 32.0f, stretch.value()), r = juce::jlimit (0.0f, 1.0f, random.value());
    const auto dry = spectral::plotCurve (b, 120, [] (float x, int) { return spectral::levelY (envelopeShape (timeAt (x))); });
    const auto wet = spectral::plotCurve (b, 120, [&] (float x, int i)
    {
        // Dividing the time by s moves the peak from 0.03 s to 0.03 * s, for example 0.12 s at a
        // stretch of 4; on the logarithmic axis this shifts the whole curve right. The roughness,
        // up to 30 percent either way, depends only on the point index, so it does not flicker
        // between repaints.
        const float e = envelopeShape (timeAt (x) / s) * (1.0f + 0.3f * r * std::sin (0.9f * (float) i) * std::sin (0.37f * (float) i));
        return spectral::levelY (juce::jlimit (0.0f, 1.0f, e));
    });
    drawPair (g, b, colour, dry, alphaTimes (spectral::paleColour (colour), 0.4f), 0.8f, wet);
}
} // namespace lumvar::ui
