/*
 * Animates three small icons: a gain triangle with a meter, a pan knob and a stereo dot cloud.
 * Their constructors fetch pointers to live values, tick eases member values towards those
 * readings and reports whether a repaint is due, and paint draws from the members alone. Gain and
 * pan keep the plain value and its modulation offset apart, so that each can be eased at its own
 * speed. The gain meter and the dot cloud also count ticks without a new reading, and fall back to
 * an idle state once their source stops changing.
 */
#include "ui/icons/UtilityIcons.h"

#include "core/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Longest run of unchanged ticks that still counts as live: 15 is fresh, 16 is stale.
constexpr int freshTicks = 15;
} // namespace

//==============================================================================
GainIcon::GainIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = effectParamPrefix (slot, pid::gain);
    gainRaw = rawParameter (effects, prefix + "gain");
    levelRaw = rawParameter (effects, prefix + "level");
    gainShown = displayParameter (engine, prefix + "gain");
    levelShown = displayParameter (engine, prefix + "level");
    if (auto* levels = slotLevels (engine, slot))
    {
        levelPair = levels;
        // Seeding with the current level means an unchanging level is not mistaken for activity on
        // the first tick.
        lastOut = levels->outputDb.load (std::memory_order_relaxed);
    }
    base = plainTotal();
    // Taken before base is checked: a non-finite base makes the offset non-finite too, so both are
    // reset to zero.
    modOffset = modulatedTotal() - base;
    if (! std::isfinite (base))
        base = 0.0f;
    if (! std::isfinite (modOffset))
        modOffset = 0.0f;
}

float GainIcon::totalDb (float gainDb, float level) noexcept
{
    // The level is floored at 0.001, so a fully closed level contributes -60 dB instead of minus
    // infinity. A gain of 6 dB with level 0.5 gives about -0.02 dB.
    return gainDb + 20.0f * std::log10 (std::max (std::clamp (level, 0.0f, 1.0f), 0.001f));
}

float GainIcon::plainTotal() const noexcept { return totalDb (readValue (gainRaw, 0.0f), readValue (levelRaw, 1.0f)); }

float GainIcon::modulatedTotal() const noexcept
{
    // The plain values serve as fallbacks, which makes the modulation offset zero when both are
    // used.
    return totalDb (readValue (gainShown, readValue (gainRaw, 0.0f)), readValue (levelShown, readValue (levelRaw, 1.0f)));
}

bool GainIcon::tick (float dt)
{
    const float pa = smoothingAlpha (dt, smoothingMs);
    const float ma = smoothingAlpha (dt, modSmoothingMs);
    const float total = plainTotal();
    bool changed = smoothTowards (base, total, pa, 0.02f);
    changed |= smoothTowards (modOffset, modulatedTotal() - total, ma, 0.02f);

    const float v = levelPair != nullptr ? levelPair->outputDb.load (std::memory_order_relaxed) : -120.0f;
    // A reading that stops changing marks a silent or stopped source. The counter stops at 100,
    // which is enough to stay above freshTicks without growing for ever.
    if (v != lastOut)
        staleTicks = 0;
    else if (staleTicks < 100)
        ++staleTicks;
    lastOut = v;
    // Maps -60 to 0 dB onto 0 to 1, so -30 dB half fills the triangle. The finite check is needed
    // besides the counter, because a NaN differs from itself and would look fresh on each tick.
    const float target = staleTicks > freshTicks || ! std::isfinite (v) ? 0.0f : std::clamp ((v + 60.0f) / 60.0f, 0.0f, 1.0f);
    // The meter rises with the modulation smoothing time and falls with its own 120 ms.
    changed |= smoothTowards (meter, target, target > meter ? ma : smoothingAlpha (dt, 120.0f), 0.002f);
    return changed;
}

void GainIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float x0 = b.getX(), y0 = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float s = iconStrokeWidth (h);
    const float gain = base + modOffset;
    // Half the triangle's height. Gains from -60 to +24 dB span 0.08 to 0.45 of the icon height; 0
    // dB gives 60 / 84 * 0.37 + 0.08, about 0.34.
    const float e = (std::clamp ((gain + 60.0f) / 84.0f, 0.0f, 1.0f) * 0.37f + 0.08f) * h;
    const float cy = y0 + 0.5f * h;

    juce::Path triangle;
    triangle.startNewSubPath (x0 + 0.32f * w, cy - e);
    triangle.lineTo (x0 + 0.68f * w, cy);
    triangle.lineTo (x0 + 0.32f * w, cy + e);
    triangle.closeSubPath();

    if (meter > 0.0f)
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The clip cuts the rectangular fill to the triangle's shape. The saved state restores the
        // old clip at the end of the block, otherwise the outline and leads below would be cut as
        // well.
        g.reduceClipRegion (triangle);
        const float top = cy + e - 2.0f * e * meter;
        g.setColour (alphaTimes (c, 0.4f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0 + 0.32f * w, top, x0 + 0.68f * w, cy + e + 1.0f));
    }
    strokeIconPath (g, triangle, c, s);

    juce::Path leads;
    leads.startNewSubPath (x0 + 0.1f * w, cy);
    leads.lineTo (x0 + 0.32f * w, cy);
    leads.startNewSubPath (x0 + 0.68f * w, cy);
    leads.lineTo (x0 + 0.9f * w, cy);
    strokeIconPath (g, leads, c, s);
}

//==============================================================================
PanIcon::PanIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto id = effectParamPrefix (slot, pid::pan) + "pan";
    panRaw = rawParameter (effects, id);
    panShown = displayParameter (engine, id);
    base = readValue (panRaw, 0.0f);
    if (! std::isfinite (base))
        base = 0.0f;
    modOffset = panShown != nullptr ? readValue (panShown, base) - base : 0.0f;
    if (! std::isfinite (modOffset))
        modOffset = 0.0f;
}

bool PanIcon::tick (float dt)
{
    const float a = readValue (panRaw, base);
    bool changed = smoothTowards (base, a, smoothingAlpha (dt, smoothingMs), 0.001f);
    // With a non-finite pan the difference would be non-finite too, so the offset keeps its last
    // value.
    if (std::isfinite (a))
        changed |= smoothTowards (modOffset, readValue (panShown, a) - a, smoothingAlpha (dt, modSmoothingMs), 0.001f);
    return changed;
}

void PanIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float h = b.getHeight();
    const float s = iconStrokeWidth (h);
    const float cx = b.getX() + 0.5f * b.getWidth(), cy = b.getY() + 0.52f * h, r = 0.3f * h;
    const float p = std::clamp (base + modOffset, -1.0f, 1.0f);

    if (! g.getClipBounds().isEmpty())
    {
        g.setColour (c);
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, s);
    }
    // Full pan turns the pointer 135 degrees from 12 o'clock. Sine drives x and negative cosine
    // drives y, because y grows downwards.
    const float a = 0.75f * pi * p;
    strokeIconLine (g, { cx, cy }, { cx + std::sin (a) * 0.8f * r, cy - std::cos (a) * 0.8f * r }, c, s);

    // Maps -1 to 1 onto 0 to 90 degrees, so the squares of both strengths add up to 1. Centre
    // gives 0.707 on both sides; hard left gives 1 and 0.
    const float angle = (p + 1.0f) * pi / 4.0f;
    const float strengths[] = { std::cos (angle), std::sin (angle) };
    const float middles[] = { -pi / 2.0f, pi / 2.0f };
    for (int side = 0; side < 2; ++side)
    {
        const float strength = strengths[side];
        // The far side's arc is left out near hard pan, where it would be a nearly transparent
        // sliver.
        if (strength < 0.02f)
            continue;
        // addCentredArc measures angles clockwise from 12 o'clock, as the arcs are specified.
        juce::Path arc;
        arc.addCentredArc (cx, cy, 1.45f * r, 1.45f * r, 0.0f, middles[side] - 0.55f, middles[side] + 0.55f, true);
        strokeIconPath (g, arc, alphaTimes (lightColour (c), strength), (0.4f + 0.6f * strength) * s);
    }
}

//==============================================================================
float gaussianSample (juce::Random& r)
{
    float u1 = r.nextFloat();
    // The logarithm of zero is minus infinity, so tiny draws are repeated. This also bounds the
    // result to about 5.7 in magnitude.
    while (u1 <= 1e-7f)
        u1 = r.nextFloat();
    const float u2 = r.nextFloat();
    return std::cos (2.0f * pi * u2) * std::sqrt (-2.0f * std::log (u1));
}

StereoIcon::StereoIcon (int slot, juce::AudioProcessorValueTreeState&, ModulationEngine& engine)
{
    // The entries are, in order: mid power, side power, their cross power, and a counter whose
    // changes show that the first three are live.
    for (int i = 0; i < 4; ++i)
        indicator[(size_t) i] = slotIndicatorValue (engine, slot, i);
    lastCounter = readValue (indicator[3], 0.0f);
}

void StereoIcon::setSeed (juce::int64 seed)
{
    generatorA.setSeed (seed);
    // The secondary dots draw from their own generator, so they leave the sequence of the primary
    // dots untouched.
    generatorB.setSeed (seed + 1);
}

void StereoIcon::spawn (juce::Random& r, bool secondary)
{
    const float g = gaussianSample (r), q = gaussianSample (r);
    // Loudness scales the spread from 0.18 for quiet to 0.45 for full level.
    const float k = (0.6f * loudness + 0.4f) * 0.45f;
    float y = g * midNorm * k;
    // Mixing the shared g with an independent q gives x and y the measured correlation. At 1 the q
    // term vanishes and the dots fall on a line leaning to the upper left; at 0 the axes are
    // independent.
    float x = -(correlation * g + std::sqrt (std::max (1.0f - correlation * correlation, 0.0f)) * q) * sideNorm * k;
    // The diamond's edge is where |x| + |y| equals 1, so this sum is the distance to limit.
    // Scaling both keeps the direction: (1.2, 0.68) sums to 1.88 and becomes (0.6, 0.34).
    if (const float l1 = std::abs (x) + std::abs (y); l1 > 0.94f)
    {
        x *= 0.94f / l1;
        y *= 0.94f / l1;
    }
    // A full array drops its first entry, the oldest. Steady ticks hold about 240 * 3 * 0.2 = 144
    // dots, so this matters mainly after a long tick.
    if (particleCount == maxParticles)
    {
        std::move (particles.begin() + 1, particles.end(), particles.begin());
        --particleCount;
    }
    particles[(size_t) particleCount++] = { x, y, 0.0f, secondary };
}

bool StereoIcon::tick (float dt)
{
    const float counter = readValue (indicator[3], 0.0f);
    if (counter != lastCounter)
        staleTicks = 0;
    else
        staleTicks = std::min (staleTicks + 1, 1000);
    lastCounter = counter;

    const bool fresh = indicator[0] != nullptr && indicator[1] != nullptr && indicator[2] != nullptr
                       && indicator[3] != nullptr && staleTicks <= freshTicks;
    if (fresh)
    {
        // The first fresh reading is copied whole; easing up from zero would show a false fade-in.
        const float f = ! primed ? 1.0f : smoothingAlpha (dt, modSmoothingMs);
        const auto follow = [f] (float& v, float target)
        {
            // A single non-finite reading would otherwise stay in the running value for good.
            if (std::isfinite (target))
                v += (target - v) * f;
        };
        follow (midPower, readValue (indicator[0], 0.0f));
        follow (sidePower, readValue (indicator[1], 0.0f));
        follow (crossPower, readValue (indicator[2], 0.0f));
        primed = true;

        // Square roots turn powers into amplitudes, and the larger one is scaled to 1. Powers 0.04
        // and 0.01 give 0.2 and 0.1, so midNorm is 1 and sideNorm 0.5; a cross power of 0.01 then
        // gives a correlation of 0.5.
        const float m = std::sqrt (std::max (midPower, 0.0f)), d = std::sqrt (std::max (sidePower, 0.0f));
        const float n = std::max ({ m, d, 1e-9f });
        sideNorm = d / n;
        midNorm = m / n;
        correlation = m > 1e-9f && d > 1e-9f ? std::clamp (crossPower / (m * d), -1.0f, 1.0f) : 0.0f;
        // Total power from -54 to 0 dB maps onto 0 to 1. The floor keeps the logarithm finite in
        // silence.
        loudness = std::clamp ((10.0f * std::log10 (std::max (midPower + sidePower, 1e-12f)) + 54.0f) / 54.0f, 0.0f, 1.0f);
    }

    // Remembered so that the tick on which the last dot expires still asks for a repaint and
    // clears it.
    const bool hadParticles = particleCount > 0;
    int kept = 0;
    // Compacts the survivors in place and keeps their order, which spawn relies on to find the
    // oldest dot first.
    for (int i = 0; i < particleCount; ++i)
    {
        auto p = particles[(size_t) i];
        p.age += dt;
        if (p.age < lifetime)
            particles[(size_t) kept++] = p;
    }
    particleCount = kept;

    if (fresh && loudness > 0.0f)
    {
        // Carries the fraction between ticks, so the rate does not depend on tick length: 0.01 s
        // adds 2.4, which spawns two rounds and keeps 0.4.
        spawnAccumulator += 240.0f * dt;
        while (spawnAccumulator >= 1.0f)
        {
            spawnAccumulator -= 1.0f;
            spawn (generatorA, false);
            spawn (generatorB, true);
            spawn (generatorB, true);
        }
    }
    else
    {
        spawnAccumulator = 0.0f;
    }
    return hadParticles || particleCount > 0;
}

void StereoIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float h = b.getHeight();
    const float s = iconStrokeWidth (h);
    const float cx = b.getX() + 0.5f * b.getWidth(), cy = b.getY() + 0.5f * h;
    const float gy = 0.42f * h, bx = std::min (0.47f * b.getWidth(), 1.5f * gy);

    juce::Path diamond;
    diamond.startNewSubPath (cx, cy - gy);
    diamond.lineTo (cx + bx, cy);
    diamond.lineTo (cx, cy + gy);
    diamond.lineTo (cx - bx, cy);
    diamond.closeSubPath();
    strokeIconPath (g, diamond, alphaTimes (c, 0.7f), 0.7f * s);

    const float largest = std::max (0.42f * s, 0.55f);
    for (int i = 0; i < particleCount; ++i)
    {
        const auto& p = particles[(size_t) i];
        const float e = 1.0f - p.age / lifetime;
        // Secondary dots are simulated at all sizes but drawn only on icons taller than 80, where
        // there is room for a denser cloud.
        if (e <= 0.0f || (p.secondary && h <= 80.0f))
            continue;
        const float radius = (0.25f * e + 0.75f) * largest;
        // A dot stays at full strength for the first quarter of its life, then fades.
        g.setColour (alphaTimes (c, std::min (e + 0.25f, 1.0f)));
        g.fillEllipse (cx + bx * p.x - radius, cy - gy * p.y - radius, 2.0f * radius, 2.0f * radius);
    }
}
} // namespace lumvar::ui
