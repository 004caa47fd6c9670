/*
 * Plots one cycle of a ducking envelope and moves a dot along it. The constructor binds the
 * settings and the two values the effect publishes, its depth and its position. Each tick smooths
 * the settings, works out the cycle length from the tempo and decides whether the dot is live;
 * paint then draws from that state alone. Both use duckShape, so a dot placed by depth agrees with
 * the drawn curve.
 */
#include "ui/icons/DuckIcon.h"

#include "core/EffectTypes.h"
#include "core/TempoProvider.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// Reads left unchanged after which the effect counts as no longer publishing.
constexpr int staleReads = 15;
} // namespace

DuckIcon::DuckIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : tempo (tempoOf (engine))
{
    const auto p = pictureIdPrefix (slot, "duck");
    bindPlainAll (tree, engine, p, { { &amount, "amount" }, { &attack, "attack" }, { &hold, "hold" },
                                     { &release, "release" } });
    division = { tree, p + "division", 0.0f };
    depthSource = slotIndicatorValue (engine, slot, 0);
    positionSource = slotIndicatorValue (engine, slot, 1);
}

float DuckIcon::duckShape (float t) const noexcept
{
    // The floors keep both divisions below from dividing by zero.
    const float a = std::max (attack.value(), 0.1f);
    const float r = std::max (release.value(), 1.0f);
    const float h = hold.value();
    if (t < h)
        return 1.0f - std::exp (-t / a);
    // Recovery starts from the depth reached at the end of the hold, so the curve has no jump.
    // With an attack of 5 ms and a hold of 10 ms that is 1 - e^-2, about 0.86, falling to about
    // 0.32 one release time later. A hold of zero gives zero depth throughout.
    return (1.0f - std::exp (-h / a)) * std::exp (-(t - h) / r);
}

bool DuckIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs);
    const float ma = smoothingAlpha (seconds, modSmoothingMs);
    // Each update gets its own variable because a chain of || would skip the later ones once one
    // had changed.
    const bool a = amount.updatePlain (pa, ma, 0.05f);
    const bool b = attack.updatePlain (pa, ma, 0.05f);
    const bool c = hold.updatePlain (pa, ma, 0.1f);
    const bool d = release.updatePlain (pa, ma, 0.5f);
    bool changed = a || b || c || d;

    const int row = juce::jlimit (0, numNoteDivisions - 1, division.rounded());
    const double bpm = juce::jlimit (20.0, 999.0, tempo != nullptr ? tempo->bpm.load (std::memory_order_relaxed) : 120.0);
    // One beat at 120 bpm gives 60000 / 120 = 500 ms.
    const auto cycle = (float) (noteDivisions[row].beats * 60000.0 / bpm);
    if (std::abs (cycle - cycleMs) > 0.5f)
    {
        cycleMs = cycle;
        changed = true;
    }

    const float v = readValue (depthSource, 0.0f);
    float p = readValue (positionSource, -1.0f);

    float target = 1.0f;
    // Both values must stand still to count as stale; a steady depth with a moving position is
    // still live.
    if (v == lastDepth && p == lastPosition)
        ++unchangedReads;
    else
        unchangedReads = 0;
    lastDepth = v;
    lastPosition = p;

    // Counted on past the threshold, not just at it, so the dot stays off for as long as nothing is published.
    if (unchangedReads >= staleReads)
    {
        // Held at the threshold so the counter cannot grow without bound.
        unchangedReads = staleReads;
        target = 0.0f;
    }
    else
    {
        if (p < 0.0f)
        {
            // From the side chain: the last step still at least as deep, a point on the recovering side.
            p = 0.0f;
            // 101 steps over the cycle, 5 ms apart at 500 ms. If none is deep enough, p stays at
            // the start.
            for (int i = 0; i <= 100; ++i)
                if (duckShape ((float) i / 100.0f * cycleMs) >= v)
                    p = (float) i / 100.0f;
        }
        if (std::abs (p - cyclePosition) > 0.001f || std::abs (v - duckDepth) > 0.001f)
            changed = true;
        cyclePosition = p;
        duckDepth = v;
    }

    // Exact comparison works because the min and max below land precisely on 1 or 0.
    if (dotPresence == target)
        return changed;
    // A full fade in takes 0.1 s and a full fade out 0.3 s.
    dotPresence = target > dotPresence ? std::min (1.0f, dotPresence + seconds / 0.1f)
                                       : std::max (0.0f, dotPresence - seconds / 0.3f);
    return true;
}

void DuckIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    const float depthDb = amount.value();

    juce::Point<float> points[65];
    for (int i = 0; i <= 64; ++i)
    {
        const float u = (float) i / 64.0f;
        // An amount of -48 dB at full depth reaches 0.15 + 0.75 = 0.9 of the height; 0 dB leaves a
        // flat line at 0.15.
        points[i] = { x + w * (0.05f + 0.9f * u), y + h * (0.15f - 0.75f * depthDb * duckShape (u * cycleMs) / 48.0f) };
    }
    const auto curve = plotPath (64, [&points] (int i) { return points[i]; });

    fillUnderCurve (g, curve, bounds, colour);
    strokeIconPath (g, curve, colour, s);

    if (dotPresence > 0.0f)
    {
        const float q = juce::jlimit (0.0f, 1.0f, cyclePosition) * 64.0f;
        // At position 1, q is 64; capping k at 63 keeps k + 1 inside the array and the fraction of
        // 1 still lands on the last point.
        const int k = std::min ((int) q, 63);
        const auto centre = points[k] + (points[k + 1] - points[k]) * (q - (float) k);
        const float d = 2.6f * s;
        g.setColour (alphaTimes (colour, dotPresence));
        g.fillEllipse (centre.x - 0.5f * d, centre.y - 0.5f * d, d, d);
    }
}
} // namespace lumvar::ui
