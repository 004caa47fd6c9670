/*
 * Draws spectral effects as curves over a frequency axis: a band with vertical edges, peaks that
 * widen, and a spectrum before and after compression. The ticks all go through one helper that
 * smooths the bound parameters and reports whether any moved. Each paint then computes its shape
 * directly from the smoothed values, so no curve is stored between frames. Fills go down before
 * the main stroke so that the line stays on top.
 */
#include "ui/icons/SpectralCurveIcons.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// Each parameter is paired with its own threshold for counting as moved, since their units differ.
// The loop updates all of them even after one has reported a change.
bool standardTick (float seconds, float smoothingMs, float modSmoothingMs, std::initializer_list<std::pair<LiveParam*, float>> params)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = false;
    for (const auto& [param, eps] : params)
        changed |= param->update (paramAlpha, modAlpha, eps);
    return changed;
}
} // namespace

//==============================================================================
BandpassIcon::BandpassIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::bandpass);
    center.bind (effects, engine, prefix + "center", 1000.0f, true);
    width.bind (effects, engine, prefix + "width", 2.0f, false);
}

bool BandpassIcon::tick (float seconds)
{
    return standardTick (seconds, smoothingMs, modSmoothingMs, { { &center, 0.0005f }, { &width, 0.001f } });
}

void BandpassIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    // The width is in octaves, half on each side: a centre of 1000 Hz and a width of 2 give a
    // factor of 2 and edges at 500 and 2000 Hz. The lower limits keep the frequency positive and
    // the edges from crossing.
    const float c = std::max (center.value(), 1.0f), spread = std::exp2 (0.5f * std::max (width.value(), 0.0f));
    // An edge beyond the axis is held at the end of the plot, so the band is cut off there and not
    // drawn outside.
    const float xLo = juce::jlimit (0.05f, 0.95f, spectral::spectrumX (c / spread));
    const float xHi = juce::jlimit (0.05f, 0.95f, spectral::spectrumX (c * spread));
    // Only the flat top goes to the fill; the outline with its sides and floor is a separate path.
    juce::Path top;
    top.startNewSubPath (spectral::at (b, xLo, 0.22f));
    top.lineTo (spectral::at (b, xHi, 0.22f));
    fillUnderCurve (g, top, b, colour);

    juce::Path outline;
    outline.startNewSubPath (spectral::at (b, 0.05f, 0.9f));
    // Repeating an x with two heights makes the vertical edges. If both edges are held at the same
    // end, the band shrinks to a single line.
    for (const auto& [x, y] : { std::pair { xLo, 0.9f }, { xLo, 0.22f }, { xHi, 0.22f }, { xHi, 0.9f }, { 0.95f, 0.9f } })
        outline.lineTo (spectral::at (b, x, y));
    strokeIconPath (g, outline, colour, iconStrokeWidth (b.getHeight()));
}

//==============================================================================
SpreadIcon::SpreadIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    amount.bind (effects, engine, effectParamPrefix (slot, pid::spread) + "amount", 0.5f, false);
}

bool SpreadIcon::tick (float seconds) { return standardTick (seconds, smoothingMs, modSmoothingMs, { { &amount, 0.001f } }); }

void SpreadIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const float a = juce::jlimit (0.0f, 1.0f, amount.value());
    // A wider peak is lower, so its area stays the same.
    const float width = 0.012f + 1.8f * std::log2 (1.0f + 0.3f * a) / std::log2 (1000.0f);
    // At amount 0 the width is 0.012 and the scale 1. At amount 1 the width is about 0.080 and the
    // peaks drop to about 0.39 of their height.
    const float scale = std::sqrt (0.012f / width);
    static const std::pair<float, float> partials[] = { { 250.0f, 1.0f }, { 1000.0f, 0.85f }, { 4000.0f, 0.7f } };
    const auto curve = spectral::plotCurve (b, 240, [&] (float x, int)
    {
        float v = 0.0f;
        for (const auto& [hz, level] : partials)
        {
            const float d = (x - spectral::spectrumX (hz)) / width;
            // Takes the highest peak and not the sum, so overlapping skirts merge without rising
            // above the tallest one.
            v = std::max (v, scale * level * std::exp (-d * d));
        }
        return spectral::levelY (v);
    });
    fillUnderCurve (g, curve, b, colour);
    strokeIconPath (g, curve, colour, iconStrokeWidth (b.getHeight()));
}

//==============================================================================
SpecCompressIcon::SpecCompressIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::spcomp);
    threshold.bind (effects, engine, prefix + "threshold", -30.0f, false);
    ratio.bind (effects, engine, prefix + "ratio", 4.0f, true);
    makeup.bind (effects, engine, prefix + "makeup", 0.0f, false);
}

bool SpecCompressIcon::tick (float seconds)
{
    return standardTick (seconds, smoothingMs, modSmoothingMs, { { &threshold, 0.01f }, { &ratio, 0.001f }, { &makeup, 0.01f } });
}

void SpecCompressIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const float sw = iconStrokeWidth (b.getHeight());
    const float t = threshold.value(), r = ratio.value(), m = makeup.value();
    const auto pale = spectral::paleColour (colour);
    // The threshold line and the untouched spectrum are drawn first, pale and thin, so the output
    // curve lies over them.
    strokeIconLine (g, spectral::at (b, 0.05f, dbY (t)), spectral::at (b, 0.95f, dbY (t)), alphaTimes (pale, 0.45f), 0.6f * sw);
    strokeIconPath (g, spectral::plotCurve (b, 160, [] (float x, int) { return dbY (spectral::stylisedSpectrum (x)); }), alphaTimes (pale, 0.4f),
                    0.8f * sw);
    const auto output = spectral::plotCurve (b, 160, [&] (float x, int)
    {
        const float s = spectral::stylisedSpectrum (x);
        // Only the part above the threshold is reduced. With threshold -30, ratio 4 and a level of
        // -10 dB, the excess of 20 dB is cut by 15, giving -25 dB before makeup. A ratio of 1 or
        // less is taken as 1 and cuts nothing.
        const float reduction = s - t > 0.0f ? -(1.0f - 1.0f / std::max (r, 1.0f)) * (s - t) : 0.0f;
        // Makeup lifts the whole curve, including the parts below the threshold.
        return dbY (s + reduction + m);
    });
    fillUnderCurve (g, output, b, colour);
    strokeIconPath (g, output, colour, sw);
}
} // namespace lumvar::ui
