/*
 * Animates a spinning record and a pair of tape reels. Both watch a published value through
 * countStale to tell whether their effect is running, and let that decide between moving and
 * settling. The record takes its angle straight from the published phase and adds random crackle
 * dots and arm jitter. The reels integrate their own angle from speed, wow and a spin-up factor.
 * Random values are drawn in tick and stored, so painting twice gives the same picture.
 */
#include "ui/icons/VinylTapeReelsIcons.h"

#include "core/ParameterIds.h"

namespace lumvar::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

void outlineCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}

/** Ticks since a published value last changed; the effect counts as running while it changed lately. */
void countStale (float value, float& last, int& staleTicks) noexcept
{
    staleTicks = value != last ? 0 : staleTicks + 1;
    // The cap keeps the counter from overflowing during a long idle spell.
    staleTicks = std::min (staleTicks, 1000);
    last = value;
}
} // namespace

VinylIcon::VinylIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : indicator (slotIndicatorValue (engine, slot, 0))
{
    const auto prefix = slotPrefix (slot) + "vinyl.";
    auto bindAmount = [&] (Amount& a, const char* name, float fallback)
    {
        a.raw = rawParameter (effects, prefix + name);
        a.shown = displayParameter (engine, prefix + name);
        a.fallback = fallback;
    };
    bindAmount (crackleAmount, "crackle", 0.4f);
    bindAmount (rumble, "rumble", 0.2f);
    bindAmount (wowAmount, "wow", 0.3f);
    bindAmount (wearAmount, "wear", 0.3f);
    // Starting at the current amounts avoids a visible glide when the icon appears.
    wow = wowAmount.read();
    wear = wearAmount.read();
    lastPhase = readValue (indicator, 0.0f);
    // The indicator counts in turns, so 0.25 becomes a quarter circle.
    rotation = finiteOr (lastPhase, 0.0f) * twoPi;
}

bool VinylIcon::tick (float seconds)
{
    // With the previous phase as the fallback, a reading that falls back counts as unchanged.
    countStale (readValue (indicator, lastPhase), lastPhase, staleTicks);

    const float alpha = smoothingAlpha (seconds, smoothingMs);
    bool changed = smoothTowards (wow, wowAmount.read(), alpha, 0.002f);
    changed |= smoothTowards (wear, wearAmount.read(), alpha, 0.002f);

    if (! running())
    {
        // Resets the arm once on stopping. The rotation is left alone, so the record halts where
        // it is.
        if (jitter != 0.0f)
        {
            jitter = 0.0f;
            changed = true;
        }
    }
    else
    {
        // The angle is copied, not eased: easing across the step from one turn back to zero would
        // spin the record backwards.
        if (const float r = finiteOr (lastPhase, 0.0f) * twoPi; r != rotation)
        {
            rotation = r;
            changed = true;
        }
        const float crackle = crackleAmount.read();
        // Scaling the chance by the tick length keeps the rate steady whatever the tick rate. At
        // crackle 0.5 it is 10 a second, so a 0.02 s tick has a 0.2 chance. Squaring makes low
        // settings much sparser.
        if (random.nextFloat() < crackle * crackle * 40.0f * seconds)
        {
            // The dots are a fixed pool. The one with the least life is replaced, so spent dots
            // are reused before a visible one is cut short.
            auto* faintest = &dots[0];
            for (auto& d : dots)
                if (d.life < faintest->life)
                    faintest = &d;
            // The fourth power makes most dots small: 0.5 becomes 0.0625. The radius falls between
            // 0.3 and 0.95 of the record, clear of the centre label.
            const float s = random.nextFloat(), a = random.nextFloat(), q = random.nextFloat();
            *faintest = { a * twoPi, q * 0.65f + 0.3f, s * s * s * s, 1.0f };
        }
        const float j = (random.nextFloat() * 2.0f - 1.0f) * rumble.read();
        changed |= j != jitter;
        jitter = j;
    }

    // Runs even when the effect has stopped, so remaining dots fade out over 0.15 s. The tick that
    // brings a dot to zero still reports a change, which erases it from the picture.
    for (auto& d : dots)
    {
        if (d.life > 0.0f)
        {
            d.life = std::max (0.0f, d.life - seconds / 0.15f);
            changed = true;
        }
    }
    return changed;
}

void VinylIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float h = b.getHeight(), w = b.getWidth();
    const float radius = 0.42f * h;
    const float stroke = iconStrokeWidth (h);
    // Wow moves the whole record round a small circle in step with its rotation, like an
    // off-centre hole, by up to 0.05 of the height at wow 1.
    const float wobble = wow * 0.05f * h;
    const juce::Point<float> centre (b.getX() + 0.42f * w + std::cos (rotation) * wobble,
                                     b.getY() + 0.52f * h + std::sin (rotation) * wobble);

    g.setColour (c);
    outlineCircle (g, centre, radius, stroke);
    // Wear dims the groove rings, from 0.45 of the colour's alpha when new to 0.135 at full wear.
    g.setColour (c.withMultipliedAlpha ((1.0f - 0.7f * wear) * 0.45f));
    outlineCircle (g, centre, 0.58f * radius, 0.55f * stroke);
    outlineCircle (g, centre, 0.8f * radius, 0.55f * stroke);

    juce::Path highlight;
    // addCentredArc measures from 12 o'clock, while the sine and cosine used for the wobble and
    // dots measure from 3 o'clock. The extra quarter turn lines them up.
    highlight.addCentredArc (centre.x, centre.y, 0.69f * radius, 0.69f * radius, 0.0f, rotation + 0.5f * pi,
                             rotation + 0.5f * pi + 0.9f, true);
    strokeIconPath (g, highlight, lightColour (c), 0.8f * stroke);

    g.setColour (c);
    fillCircle (g, centre, 0.24f * radius);
    strokeIconLine (g, { b.getX() + 0.92f * w, b.getY() + 0.08f * h },
                    { b.getX() + 0.62f * w, b.getY() + 0.6f * h + jitter * 0.03f * h }, c, stroke);

    for (const auto& d : dots)
    {
        if (d.life <= 0.0f)
            continue;
        const float o = d.life * 0.9f;
        const int opacity = o <= 0.0f ? 0 : o >= 1.0f ? 255 : juce::roundToInt (o * 255.0f);
        // The dots are white but take on the icon colour's alpha, so they dim with it: life 0.5
        // gives 115, and a colour alpha of 128 lowers that to 58.
        const int alpha = std::min (255, juce::roundToInt ((float) opacity * (float) c.getAlpha() / 255.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
        // Dot angles are relative to the record, so the specks turn with it.
        const float at = rotation + d.angle;
        fillCircle (g, centre + juce::Point<float> (std::cos (at), std::sin (at)) * (d.radius * radius),
                    (d.size + 0.6f) * std::max (0.05f * h, 0.6f));
    }
}

// ---------------------------------------------------------------------------------------------------------------

TapeReelsIcon::TapeReelsIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : hissRaw (rawParameter (effects, slotPrefix (slot) + "tape.hiss")),
      hissShown (displayParameter (engine, slotPrefix (slot) + "tape.hiss")),
      speedSource (slotIndicatorValue (engine, slot, 0)), wowSource (slotIndicatorValue (engine, slot, 1)),
      counterSource (slotIndicatorValue (engine, slot, 2))
{
    speed = readValue (speedSource, 1.0f);
    lastCounter = readValue (counterSource, 0.0f);
    hiss = hissInput();
}

// Prefers the modulated value and uses the plain setting as its fallback.
float TapeReelsIcon::hissInput() const noexcept { return readValue (hissShown, readValue (hissRaw, 0.0f)); }

bool TapeReelsIcon::tick (float seconds)
{
    countStale (readValue (counterSource, lastCounter), lastCounter, staleTicks);
    const float aM = smoothingAlpha (seconds, modSmoothingMs), aP = smoothingAlpha (seconds, smoothingMs);

    bool changed = smoothTowards (speed, readValue (speedSource, 1.0f), aM, 0.001f);
    // When the effect stops, wow eases to zero so the tape straightens instead of freezing in a
    // bend.
    changed |= smoothTowards (wow, running() ? readValue (wowSource, 0.0f) : 0.0f, aM, 0.002f);
    changed |= smoothTowards (hiss, hissInput(), aP, 0.002f);

    // Spin up fast when the effect starts, coast down slower when it stops.
    if (const float goal = running() ? 1.0f : 0.0f; run != goal)
    {
        // Linear ramps of 0.1 s up and 0.6 s down. min and max end exactly on the goal, so the
        // comparison above turns false and the repaints stop.
        run = goal > run ? std::min (1.0f, run + seconds / 0.1f) : std::max (0.0f, run - seconds / 0.6f);
        changed = true;
    }

    // Turns per second: speed 1 without wow gives 0.5, and wow 0.5 raises that to 0.65. The run
    // factor lets the reels coast to a stop.
    if (const float turns = (1.0f + 0.6f * wow) * (0.5f * speed) * run; turns > 0.0f)
    {
        angle = std::fmod (angle + twoPi * turns * seconds, twoPi);
        changed = true;
    }

    if (running() && hiss > 0.0f)
    {
        hissTimer += seconds;
        // The texture is redrawn at most 20 times a second, so the hiss flickers at a similar pace
        // at high tick rates.
        if (hissTimer >= 0.05f)
        {
            hissTimer = 0.0f;
            for (auto& t : texture)
                t = random.nextFloat() * 2.0f - 1.0f;
        }
        changed = true;
    }
    return changed;
}

void TapeReelsIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float h = b.getHeight(), w = b.getWidth();
    const float r = 0.3f * h;
    const float cy = b.getY() + 0.42f * h;
    const float stroke = iconStrokeWidth (h);
    const juce::Point<float> centres[] = { { b.getX() + 0.27f * w, cy }, { b.getX() + 0.73f * w, cy } };

    g.setColour (c);
    for (int i = 0; i < 2; ++i)
    {
        outlineCircle (g, centres[i], r, stroke);
        fillCircle (g, centres[i], 0.17f * r);
        juce::Path spokes;
        for (int k = 0; k < 3; ++k)
        {
            // The spokes sit a third of a turn apart. The second reel is offset by 0.7 radians, so
            // the pair does not look like a copy.
            const float a = angle + 0.7f * (float) i + (float) k * twoPi / 3.0f;
            const juce::Point<float> dir (std::cos (a), std::sin (a));
            spokes.startNewSubPath (centres[i] + dir * (0.3f * r));
            spokes.lineTo (centres[i] + dir * (0.72f * r));
        }
        strokeIconPath (g, spokes, c, 0.8f * stroke);
    }

    juce::Path tape;
    for (int j = 0; j <= 24; ++j)
    {
        const float t = (float) j / 24.0f;
        // The half sine is zero at both ends, so wow bends the middle of the tape while its ends
        // stay level. The hiss term is multiplied by run and flattens as the reels coast down. The
        // loop reads texture entries 0 to 24, so the array needs at least 25.
        const juce::Point<float> pt (centres[0].x + (centres[1].x - centres[0].x) * t,
                                     b.getY() + 0.84f * h + std::sin (pi * t) * wow * 0.07f * h
                                         + hiss * run * speed * texture[(size_t) j] * 0.05f * h);
        if (j == 0)
            tape.startNewSubPath (pt);
        else
            tape.lineTo (pt);
    }
    strokeIconPath (g, tape, c, stroke);
}
} // namespace lumvar::ui
