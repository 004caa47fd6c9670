/*
 * Draws frequency-moving effects as vertical lines on a shared baseline, pale at the source
 * frequencies and full strength at the moved ones. Each subclass constructor binds its parameters
 * and lists them in inputs with a movement threshold; tick() smooths whatever is listed there.
 * paint() then asks the subclass, through partials(), moved(), axis() and markerHz(), where the
 * lines belong at the current smoothed values. inputs points at the object's own members, so a new
 * parameter must be added there or its value will not advance.
 */
#include "ui/icons/PartialLineIcons.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
const std::array<PartialLinesIcon::Partial, 4>& PartialLinesIcon::partials() const noexcept
{
    static const std::array<Partial, 4> table { { { 125.0f, 1.0f }, { 500.0f, 0.8f }, { 2000.0f, 0.62f }, { 8000.0f, 0.45f } } };
    return table;
}

bool PartialLinesIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs), modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    bool changed = false;
    // The non-short-circuiting |= lets both inputs advance in the same frame even when the first
    // has already moved.
    for (auto& input : inputs)
        if (input.param != nullptr)
            changed |= input.param->update (paramAlpha, modAlpha, input.eps);
    return changed;
}

void PartialLinesIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    const float sw = iconStrokeWidth (b.getHeight());
    // The marker goes through spectrumX rather than axis(), which agrees for mirror and twist
    // because they keep the default axis.
    if (const float marker = markerHz(); marker > 0.0f)
        spectral::drawMarkerLine (g, b, spectral::spectrumX (marker), colour);
    const auto at = [&b] (float x, float y) { return juce::Point<float> (b.getX() + x * b.getWidth(), b.getY() + y * b.getHeight()); };
    strokeIconLine (g, at (0.05f, 0.9f), at (0.95f, 0.9f), alphaTimes (colour, 0.35f), 0.6f * sw);

    const auto line = [&] (float hz, float level, juce::Colour c, float width)
    {
        const float x = axis (hz);
        if (x < 0.05f || x > 0.95f)
            return;   // off the axis: left out, never pinned to its edge
        strokeIconLine (g, at (x, 0.9f), at (x, spectral::levelY (level)), c, width);
    };
    // The pale lines go first, so a moved line that lands on a source frequency covers it.
    for (const auto& p : partials())
        line (p.hz, p.level, alphaTimes (spectral::paleColour (colour), 0.35f), 0.8f * sw);
    for (const auto& p : partials())
        if (const float f = moved (p.hz); f > 0.0f)
            line (f, p.level, colour, sw);
}

//==============================================================================
SpecShiftIcon::SpecShiftIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::spshift);
    scale.bind (effects, engine, prefix + "scale", 1.0f, true);
    translate.bind (effects, engine, prefix + "translate", 0.0f, false);
    inputs = { { { &scale, 0.0005f }, { &translate, 0.5f } } };
}

float SpecShiftIcon::moved (float hz) const noexcept
{
    // With scale 1.5 and translate -100, 2000 Hz goes to 2900 Hz. A strong downward shift can give
    // zero or less, which paint() leaves out.
    return juce::jlimit (0.25f, 4.0f, scale.value()) * hz + translate.value();
}

MirrorIcon::MirrorIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    pivot.bind (effects, engine, effectParamPrefix (slot, pid::mirror) + "pivot", 1000.0f, true);
    inputs = { { { &pivot, 0.0005f }, { nullptr, 0.0f } } };
}

float MirrorIcon::moved (float hz) const noexcept
{
    const float p = juce::jlimit (20.0f, 20000.0f, pivot.value());
    // A reflection on a logarithmic scale: with the pivot at 1000 Hz, 125 Hz goes to 8000 Hz and
    // 500 Hz to 2000 Hz. The guard keeps the divisor away from zero.
    return hz > 1.0f ? p * p / hz : -1.0f;
}

// Uses the same limits as moved(), so the marker stays on the frequency that maps to itself.
float MirrorIcon::markerHz() const noexcept { return juce::jlimit (20.0f, 20000.0f, pivot.value()); }

RotateIcon::RotateIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    rotate.bind (effects, engine, effectParamPrefix (slot, pid::rotate) + "rotate", 0.0f, false);
    inputs = { { { &rotate, 1.0f }, { nullptr, 0.0f } } };
}

float RotateIcon::moved (float hz) const noexcept
{
    // fmod keeps the sign of its first argument, so a negative sum needs one more turn: 1500 Hz
    // rotated by -2000 gives -500, then 23500 Hz.
    const float r = std::fmod (hz + rotate.value(), 24000.0f);
    return r < 0.0f ? r + 24000.0f : r;
}

const std::array<PartialLinesIcon::Partial, 4>& RotateIcon::partials() const noexcept
{
    // Spread for the linear axis, where the default 125 and 500 Hz would crowd the left end at
    // about 0.055 and 0.069.
    static const std::array<Partial, 4> table { { { 1500.0f, 1.0f }, { 4000.0f, 0.8f }, { 8000.0f, 0.62f }, { 13000.0f, 0.45f } } };
    return table;
}

TwistIcon::TwistIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::twist);
    center.bind (effects, engine, prefix + "center", 1000.0f, true);
    amount.bind (effects, engine, prefix + "amount", 0.0f, false);
    inputs = { { { &center, 0.0005f }, { &amount, 0.001f } } };
}

float TwistIcon::moved (float hz) const noexcept
{
    const float c = juce::jlimit (20.0f, 20000.0f, center.value());
    // The distance from the centre in octaves is multiplied by k, from 0.5 to 2. With the centre
    // at 1000 Hz and amount 1, 2000 Hz goes to 4000 Hz and 500 Hz to 250 Hz, while the centre
    // itself stays put.
    const float k = std::exp2 (juce::jlimit (-1.0f, 1.0f, amount.value()));
    return hz > 1.0f ? c * std::pow (hz / c, k) : -1.0f;
}

float TwistIcon::markerHz() const noexcept { return juce::jlimit (20.0f, 20000.0f, center.value()); }
} // namespace lumvar::ui
