/*
 * Animates three pictures: a scrolling carrier wave, slanted stripes that rise or fall, and a sine
 * with a moving wobble. They share one pattern: the constructor binds the parameters and a
 * heartbeat, tick() smooths the parameters and advances a clock or phase only while the heartbeat
 * is live, and paint() derives the drawing from that state. tick() returns whether a repaint is
 * needed, so a stopped effect still redraws when a setting moves. A spread above zero adds a
 * second, paler figure for the other channel.
 */
#include "ui/icons/OscillatorIcons.h"

#include "core/ParameterIds.h"
#include "effects/classic/RingMod.h"

namespace lumvar::ui
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

/** Visibility of the right channel's figure: full from a spread of 0.05. */
float spreadGhost (float spread) noexcept { return std::min (1.0f, juce::jlimit (0.0f, 1.0f, spread) / 0.05f); }
} // namespace

RingModIcon::RingModIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : shapeRaw (rawParameter (effects, slotPrefix (slot) + "ringmod.shape"))
{
    const auto prefix = slotPrefix (slot) + "ringmod.";
    freq.bind (effects, engine, prefix + "freq", 220.0f, true);
    spread.bind (effects, engine, prefix + "spread", 0.0f, false);
    bias.bind (effects, engine, prefix + "bias", 0.0f, false);
    // Starts on the current choice, so the first picture does not morph from another shape.
    shape.reset (roundedOr (shapeRaw, 0));
    heartbeat.bind (slotIndicatorValue (engine, slot, 0));
}

bool RingModIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    // The results are joined with |= because || would skip the later updates once one had moved.
    bool moved = freq.update (pa, ma, 0.001f);
    moved |= spread.update (pa, ma, 0.001f);
    moved |= bias.update (pa, ma, 0.001f);
    moved |= shape.follow (roundedOr (shapeRaw, 0), seconds, morphMs);
    heartbeat.poll();
    if (heartbeat.live())
    {
        // The wrap keeps the float small enough to resolve the short steps between ticks.
        clock = std::fmod (clock + seconds, 1000.0f);
        return true;
    }
    return moved;
}

float RingModIcon::curveY (float u, float k) const noexcept
{
    const float f = freq.value();
    const float b = juce::jlimit (0.0f, 1.0f, bias.value());
    const float cycles = 5.0f * std::log (std::max (f * k, 1.0f)) / std::log (5000.0f) + 1.0f;
    const float scroll = (0.35f * std::log10 (std::max (f, 1.0f)) + 0.25f) * clock * k;
    const double c = (double) ((u - 0.05f) * cycles / 0.9f - scroll);
    const float a = RingMod::carrierShape (shape.from, c);
    // Outside a morph both shapes are equal and the second evaluation is skipped.
    const float value = shape.from == shape.to ? a : a + (RingMod::carrierShape (shape.to, c) - a) * shape.weight();
    // The bias blends the carrier towards a constant 1: at 0.5 a carrier value of -1 becomes 0
    // while 1 stays 1, and at full bias the line is flat.
    const float level = value * (1.0f - b) + b;
    return 0.5f - 0.38f * level;
}

void RingModIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const float sp = juce::jlimit (0.0f, 1.0f, spread.value());
    if (sp > 0.0f)
    {
        // Full spread draws the second carrier at 1.5 times the frequency, which changes both its
        // cycle count and its scroll.
        const float k = std::pow (1.5f, sp);
        strokeIconPath (g, plotPath (b, 220, [&] (float u, int) { return curveY (u, k); }),
                        lightColour (c).withMultipliedAlpha (spreadGhost (sp)), 0.85f * s);
    }
    strokeIconPath (g, plotPath (b, 220, [&] (float u, int) { return curveY (u, 1.0f); }), c, s);
}

// ---------------------------------------------------------------------------------------------------------------

FreqShiftIcon::FreqShiftIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "freqshift.";
    shift.bind (effects, engine, prefix + "shift", 50.0f, false);
    spread.bind (effects, engine, prefix + "spread", 0.0f, false);
    feedback.bind (effects, engine, prefix + "feedback", 0.0f, false);
    heartbeat.bind (slotIndicatorValue (engine, slot, 0));
}

// The sign gives the direction and the logarithm compresses the size: 50 Hz gives 0.39 and 8000 Hz
// gives 0.7. Zero needs its own case, since the formula would otherwise still move at 0.15.
float FreqShiftIcon::stripeSpeed (float s) noexcept
{
    if (s == 0.0f)
        return 0.0f;
    return std::copysign (0.55f * std::log10 (std::abs (s) + 1.0f) / std::log10 (8001.0f) + 0.15f, s);
}

bool FreqShiftIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = shift.update (pa, ma, 0.05f);
    moved |= spread.update (pa, ma, 0.001f);
    moved |= feedback.update (pa, ma, 0.001f);
    heartbeat.poll();
    if (! heartbeat.live())
        return moved;

    const float s = shift.value(), w = juce::jlimit (0.0f, 1.0f, spread.value());
    const float v = stripeSpeed (s);
    leftPhase = std::fmod (leftPhase + v * seconds, 1000.0f);
    // Spread turns the right channel's shift round: at 0 it matches the left, at 0.5 it stands
    // still and at 1 it moves the opposite way at equal speed.
    rightPhase = std::fmod (rightPhase + stripeSpeed ((1.0f - 2.0f * w) * s) * seconds, 1000.0f);
    return moved || v != 0.0f || w > 0.0f;
}

// Draws five stripes 0.27 apart on a loop of 1.35 heights, between the width fractions left and
// right. A growing p moves them up.
void FreqShiftIcon::drawStripes (juce::Graphics& g, juce::Rectangle<float> b, float left, float right, float p,
                                 juce::Colour k) const
{
    const float s = iconStrokeWidth (b.getHeight());
    const float fb = juce::jlimit (0.0f, 0.95f, feedback.value());
    // Feedback above 0.02 adds a thinner stripe halfway between each pair, stronger with more
    // feedback.
    const int echoes = fb > 0.02f ? 2 : 1;
    for (int i = 0; i < 5; ++i)
    {
        for (int j = 0; j < echoes; ++j)
        {
            const float t = 0.27f * (float) i + 0.135f * (float) j + p;
            // floor, unlike a truncating remainder, also wraps negative phases correctly. The
            // centre jumps between -0.2 and 1.15, both outside the visible range, so the wrap is
            // not seen.
            const float e = 1.15f - (t - 1.35f * std::floor (t / 1.35f));
            // Opacity is full between 0.23 and 0.77 and reaches zero at 0.05 and 0.95. With p at 0
            // the second stripe sits at 0.88 and has a fade of 0.39.
            const float fade = juce::jlimit (0.0f, 1.0f, std::min (0.95f - e, e - 0.05f) / 0.18f);
            if (fade <= 0.0f)
                continue;
            const juce::Point<float> from (b.getX() + b.getWidth() * left,
                                           b.getY() + b.getHeight() * juce::jlimit (0.05f, 0.95f, e + 0.16f));
            const juce::Point<float> to (b.getX() + b.getWidth() * right,
                                         b.getY() + b.getHeight() * juce::jlimit (0.05f, 0.95f, e - 0.16f));
            if (j == 0)
                strokeIconLine (g, from, to, k.withMultipliedAlpha (fade), s);
            else
                strokeIconLine (g, from, to, k.withMultipliedAlpha (fade * 0.8f * fb), 0.7f * s);
        }
    }
}

void FreqShiftIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float gw = spreadGhost (spread.value());
    // Without spread one set fills the width; with any spread the picture splits into halves, left
    // channel on the left.
    if (gw <= 0.0f)
    {
        drawStripes (g, b, 0.12f, 0.88f, leftPhase, c);
        return;
    }
    drawStripes (g, b, 0.08f, 0.46f, leftPhase, c);
    drawStripes (g, b, 0.54f, 0.92f, rightPhase, lightColour (c).withMultipliedAlpha (gw));
}

// ---------------------------------------------------------------------------------------------------------------

FMIcon::FMIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "fm.";
    rate.bind (effects, engine, prefix + "rate", 110.0f, true);
    depth.bind (effects, engine, prefix + "depth", 0.3f, false);
    spread.bind (effects, engine, prefix + "spread", 0.0f, false);
    heartbeat.bind (slotIndicatorValue (engine, slot, 0));
}

// Slow rates scroll at their true speed up to about 1.2 Hz; above that the logarithm takes over,
// so 110 Hz scrolls at about 1.8 cycles per second.
float FMIcon::scrollSpeed (float r) noexcept
{
    return std::min (0.3f * std::log10 (std::max (r, 1.0f)) + 1.2f, r);
}

bool FMIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = rate.update (pa, ma, 0.001f);
    moved |= depth.update (pa, ma, 0.001f);
    moved |= spread.update (pa, ma, 0.001f);
    heartbeat.poll();
    // With no depth the phase has no influence on the curve, so scrolling would only cause
    // needless repaints.
    if (heartbeat.live() && depth.value() > 0.001f)
    {
        // The wrap is at 1000 whole turns, so the sine continues without a jump.
        phase = std::fmod (phase + scrollSpeed (rate.value()) * twoPi * seconds, 6283.1855f);
        return true;
    }
    return moved;
}

void FMIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    const float r = rate.value();
    const float d = juce::jlimit (0.0f, 1.0f, depth.value());
    const float sp = juce::jlimit (0.0f, 1.0f, spread.value());
    // The wobble count grows from 0.5 at 0.1 Hz to 3 at 5000 Hz; 110 Hz gives about 2.1.
    const float cycles = 2.5f * std::log (std::max (r, 0.1f) / 0.1f) / std::log (50000.0f) + 0.5f;
    auto wave = [&] (float o)
    {
        return plotPath (b, 240, [&] (float u, int)
        {
            const float t = (u - 0.05f) / 0.9f;
            const float mod = std::sin (twoPi * cycles * t - o);
            // Four carrier cycles span the plot, and full depth swings their phase by 4.5 radians
            // either way.
            return 0.5f - 0.36f * std::sin (mod * 4.5f * d + 4.0f * twoPi * t);
        });
    };
    // Spread shifts the second modulator by up to half a cycle, so at full spread the two wobbles
    // are opposed.
    if (const float gw = spreadGhost (sp); gw > 0.0f)
        strokeIconPath (g, wave (phase + pi * sp), lightColour (c).withMultipliedAlpha (gw), 0.85f * s);
    strokeIconPath (g, wave (phase), c, s);
}
} // namespace lumvar::ui
