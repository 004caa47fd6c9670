/*
 * Draws three frequency bands as blocks whose tops follow each band's gain plus the level change
 * published for it. The constructor binds the parameters and published values, tick() smooths them
 * and reports whether anything moved, and paint() draws from the smoothed results.
 */
#include "ui/icons/MultibandIcon.h"

#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
MultibandIcon::MultibandIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
{
    const auto p = pictureIdPrefix (slot, "multiband");
    bindPlainAll (tree, engine, p, { { &lowFreq, "lowFreq" }, { &highFreq, "highFreq" } });
    const char* bands[] = { "low", "mid", "high" };
    for (size_t b = 0; b < 3; ++b)
    {
        gains[b].bindPlain (tree, engine, p + bands[b] + "Gain");
        published[b] = slotIndicatorValue (engine, slot, (int) b);
    }
}

bool MultibandIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    // Both updates run before their results are combined; joined directly with ||, a change in the
    // first would skip the second. The gain loop puts its call first for the same reason.
    const bool a = lowFreq.updatePlain (pa, ma, 0.5f);
    const bool b = highFreq.updatePlain (pa, ma, 2.0f);
    bool changed = a || b;
    for (auto& gain : gains)
        changed = gain.updatePlain (pa, ma, 0.01f) || changed;

    bool same = true;
    for (size_t band = 0; band < 3; ++band)
    {
        const float v = readValue (published[band], 0.0f);
        same = same && v == lastReduction[band];
        lastReduction[band] = v;
    }
    // One moving band resets the count for all three; the cap keeps it from overflowing.
    steadyTicks = same ? std::min (steadyTicks + 1, 1000) : 0;

    for (size_t band = 0; band < 3; ++band)
    {
        // Once the effect stops publishing, the bands return to their plain make-up gains.
        const float target = steadyTicks < 15 ? lastReduction[band] : 0.0f;
        float& shown = shownReduction[band];
        // Falling and rising targets use different smoothing, and the final snap lets tick() stop
        // reporting changes.
        if (std::abs (target - shown) > 0.02f)
        {
            shown += (target - shown) * (target < shown ? ma : pa);
            changed = true;
        }
        else if (shown != target)
        {
            shown = target;
            changed = true;
        }
    }
    return changed;
}

void MultibandIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    // Logarithmic, with 20 Hz at 0.05 and 20 kHz at 0.95; 200 Hz, one decade of three, lands at
    // 0.35.
    const auto edge = [] (float hz) { return 0.05f + 0.9f * std::log (juce::jlimit (20.0f, 20000.0f, hz) / 20.0f) / std::log (1000.0f); };
    const float edges[] = { 0.05f, edge (lowFreq.value()), edge (highFreq.value()), 0.95f };

    for (size_t b = 0; b < 3; ++b)
    {
        const float left = edges[b] + 0.015f, right = edges[b + 1] - 0.015f;
        // Skips a band too narrow for its two 0.015 gaps, and one whose edges are reversed.
        if (! (left < right))
            continue;
        const float gainDb = gains[b].value();
        // Smaller values are higher up: a gain of 6 dB with a published -10 gives 0.45 + 4 * 0.018
        // = 0.522.
        const float level = juce::jlimit (0.06f, 0.92f, 0.45f - (gainDb + shownReduction[b]) * 0.018f);
        const float gainLine = juce::jlimit (0.06f, 0.92f, 0.45f - gainDb * 0.018f);
        g.setColour (alphaTimes (colour, 0.22f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x + w * left, y + h * level, x + w * right, y + 0.92f * h));
        strokeIconLine (g, { x + w * left, y + h * gainLine }, { x + w * right, y + h * gainLine },
                        alphaTimes (colour, 0.35f), 0.6f * s);
        strokeIconLine (g, { x + w * left, y + h * level }, { x + w * right, y + h * level }, colour, s);
    }
}
} // namespace lumvar::ui
