/*
 * Animates two icons as waves plotted across a box: three ensemble voices and two doubler voices.
 * On tick each icon smooths its bound settings and answers whether a repaint is due; paint then
 * samples the smoothed state into paths and changes none of it. The ensemble takes its wave phases
 * from values published for the slot, while the doubler advances phases of its own at a rate set
 * by detune and the followed level.
 */
#include "ui/icons/EnsembleDoublerIcons.h"

#include "core/ParameterIds.h"
#include "effects/character/DoublerEffect.h"

namespace lumvar::ui
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

EnsembleIcon::EnsembleIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "ensemble.";
    speed.bind (effects, engine, prefix + "speed", 0.6f, true);
    depth.bind (effects, engine, prefix + "depth", 0.6f, false);
    shimmer.bind (effects, engine, prefix + "shimmer", 0.4f, false);
    width.bind (effects, engine, prefix + "width", 1.0f, false);
    mainPhase.bind (slotIndicatorValue (engine, slot, 0));
    shimmerPhase.bind (slotIndicatorValue (engine, slot, 1));
}

bool EnsembleIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = speed.update (pa, ma, 0.001f);
    moved |= depth.update (pa, ma, 0.001f);
    moved |= shimmer.update (pa, ma, 0.001f);
    moved |= width.update (pa, ma, 0.001f);

    // The shimmer runs whenever the effect does; the main phase alone says whether it still does.
    const float before = mainPhase.last + shimmerPhase.last;
    mainPhase.poll();
    shimmerPhase.poll();
    const bool phasesMoved = ! (mainPhase.last + shimmerPhase.last == before);
    return moved || (mainPhase.live() && phasesMoved);
}

EnsembleIcon::Voices EnsembleIcon::voices() const noexcept
{
    const float hz = speed.value();
    // At 0.6 Hz the shimmer span comes to 6 / 0.6 / 3, or 3.3 times the main span; at 2 Hz the two
    // are equal. Flooring the rate at 0.1 Hz caps the ratio at 20 and avoids a division by zero.
    const float cycles = cyclesShown (hz);
    // The shimmer vibrato is a fixed 6 Hz; drawn at a third of its true ratio to the main LFO.
    return { juce::jlimit (0.0f, 1.0f, depth.value()),
             juce::jlimit (0.0f, 1.0f, shimmer.value()),
             juce::jlimit (0.0f, 1.0f, width.value()),
             twoPi * cycles,
             twoPi * cycles * 6.0f / std::max (hz, 0.1f) / 3.0f,
             mainPhase.value(),
             shimmerPhase.value() };
}

float EnsembleIcon::Voices::y (int u, float fx) const noexcept
{
    // At full width the centres are 0.23, 0.5 and 0.77, and with both swings at their largest the
    // waves stay within 0.075 to 0.925. At width 0 only the third-of-a-turn offsets separate the
    // voices.
    const float centre = 0.5f + (float) (u - 1) * 0.27f * width;
    const float offset = (float) u * twoPi / 3.0f;
    // back falls from 1 at fx 0.05 to 0 at fx 0.95, so the right end shows the current phase and
    // the left end the phase one span earlier.
    const float back = (0.95f - fx) / 0.9f;
    return centre - 0.11f * depth * std::sin (mainPhase - mainSpan * back + offset)
           - 0.045f * shimmer * std::sin (shimmerPhase - shimmerSpan * back + offset);
}

float EnsembleIcon::voiceY (int u, float fx) const noexcept { return voices().y (u, fx); }

void EnsembleIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const auto shape = voices();
    // The middle voice goes last so its full-width line in the main colour lies over the outer
    // ones where they cross.
    for (const int u : { 0, 2, 1 })
    {
        const juce::Path path = plotPath (b, 140, [&] (float fx, int) { return shape.y (u, fx); });
        if (u == 1)
            strokeIconPath (g, path, c, s);
        else
            strokeIconPath (g, path, lightColour (c), 0.85f * s);
    }
}

// ---------------------------------------------------------------------------------------------------------------

DoublerIcon::DoublerIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : styleRaw (rawParameter (effects, slotPrefix (slot) + "doubler.style"))
{
    const auto prefix = slotPrefix (slot) + "doubler.";
    detune.bindPlain (effects, engine, prefix + "detune");
    delay.bindPlain (effects, engine, prefix + "delay");
    mix.bindPlain (effects, engine, prefix + "mix");
    styleIndex = currentStyle();
    follower.bind (engine, slot);
}

int DoublerIcon::currentStyle() const noexcept
{
    return styleRaw != nullptr ? juce::jlimit (0, 2, juce::roundToInt (styleRaw->load (std::memory_order_relaxed)))
                               : 0;
}

int DoublerIcon::detuneCents (float amount, bool positive) noexcept
{
    // An amount of 0, 0.5 or 1 gives 4.5, 9 or 18 cents before rounding. Halves round upward, so
    // amount 0 yields 5 for the upward voice but -4 for the downward one.
    const float x = 9.0f * std::exp2 (2.0f * juce::jlimit (0.0f, 1.0f, amount) - 1.0f);
    return (int) std::floor ((positive ? x : -x) + 0.5f);
}

int DoublerIcon::voiceCents (int voice) const noexcept
{
    // The voices detune in opposite directions; style 2 swaps which goes up.
    const bool swapped = styleIndex == 2;
    return detuneCents (detune.value(), voice == 0 ? ! swapped : swapped);
}

bool DoublerIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = detune.updatePlain (pa, ma, 0.001f);
    moved |= delay.updatePlain (pa, ma, 0.001f);
    moved |= mix.updatePlain (pa, ma, 0.001f);
    const bool levelsMoved = follower.update (seconds, ma);

    bool repaint = false;
    if (const int style = currentStyle(); style != styleIndex)
    {
        styleIndex = style;
        repaint = true;
    }
    else
    {
        repaint = levelsMoved;
    }

    if (follower.activity > 0.0f)
    {
        // Nine cents at activity 1 turns a wave by 0.6 radians a second, about 10.5 seconds a
        // turn; negative cents turn it the other way. The step relies on the style and detune
        // updated above. fmod keeps the sign, so a phase may be negative.
        for (int k = 0; k < 2; ++k)
            phases[k] = std::fmod (phases[k] + 0.6f * (float) voiceCents (k) / 9.0f * follower.activity * seconds, twoPi);
        repaint = true;
    }
    return repaint || moved;
}

float DoublerIcon::voiceY (int k, float fx) const noexcept
{
    const auto [d1, d2] = DoublerEffect::voiceSettings (styleIndex, k, delay.value());
    // The mean of the two settings shifts the wave by half a turn per 50, so a mean of 25 gives a
    // quarter turn.
    const float shift = (float) ((d1 + d2) / 2.0 / 50.0) * pi;
    return 0.5f - 0.0065f * (float) voiceCents (k) - 0.22f * std::sin (shift + phases[k] + 2.5f * pi * fx);
}

void DoublerIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    auto voicePath = [&] (int k) { return plotPath (b, 64, [&] (float fx, int) { return voiceY (k, fx); }); };
    const float m = juce::jlimit (0.0f, 1.0f, mix.value());
    // Voice 1 lies underneath and carries the mix: its opacity factor is 0.35 at mix 0, so it
    // stays visible, and 0.675 at mix 0.5.
    strokeIconPath (g, voicePath (1), lightColour (c).withMultipliedAlpha (0.35f + 0.65f * m), 0.85f * s);
    strokeIconPath (g, voicePath (0), c, s);
}
} // namespace lumvar::ui
