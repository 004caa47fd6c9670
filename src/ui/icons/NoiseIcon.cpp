/*
 * Shows noise as a strip of random bars whose texture follows the type and tone and whose height
 * follows the level. tick() smooths the level parts, rebuilds the band weights when the type or
 * tone moves, and rolls new bars through noiseShape() and generateBars(); paint() only scales the
 * stored bars by amplitude(). A counter read on each tick tells whether the effect is running,
 * which decides if the bars keep changing. The rolls share one generator, so their order affects
 * the result.
 */
#include "ui/icons/NoiseIcon.h"

#include "core/ParameterIds.h"
#include "effects/character/NoiseEffect.h"
#include "ui/icons/PeriodCurve.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>

namespace lumvar::ui
{
NoiseShape NoiseIcon::noiseShape (int noiseType, float toneDb) noexcept
{
    const auto row = NoiseEffect::typeShape (juce::jlimit (0, 15, noiseType));
    NoiseShape s;
    for (int k = 0; k < 10; ++k)
    {
        // The tone tilts the spectrum about 746 Hz, in full 1.5 octaves away.
        const float centre = 31.25f * std::exp2 ((float) k);
        // With toneDb at 6, the 16 kHz band has w = 1 and gains 6 dB, the 31.25 Hz band has w = -1
        // and loses 6 dB, and the 1 kHz band, at w = 0.28, gains about 1.7 dB.
        const float w = juce::jlimit (-1.0f, 1.0f, std::log2 (centre / 746.0f) / 1.5f);
        s.bands[(size_t) k] = std::sqrt (std::exp2 ((float) k)) * row.bands[k] * std::pow (10.0f, toneDb * w / 20.0f);
    }
    // The cap leaves the noise at least a fifth of the mix in generateBars().
    s.hum = row.numLines > 0 ? std::min (std::pow (10.0f, row.loudestLineDb / 20.0f), 0.8f) : 0.0f;
    s.clickRate = row.clickRate;
    return s;
}

// Adds one smooth random curve per audible band, finer for higher bands, then scales the sum by
// the root of the summed squares so that the number of bands does not set the height.
void NoiseIcon::generateBars (const NoiseShape& s, juce::Random& random, Bars& out) noexcept
{
    out.fill (0.0f);
    float energy = 0.0f;
    for (int k = 0; k < 10; ++k)
    {
        const float b = s.bands[(size_t) k];
        if (! (b > 0.0f))
            continue;
        energy += b * b;
        const float c = std::exp2 (0.6f * (float) k);
        const int n = (int) std::ceil (c);
        float values[48];   // n + 2 of them; the top band has n = ceil (2^5.4) = 43
        for (int i = 0; i < n + 2; ++i)
            values[i] = random.nextFloat() * 2.0f - 1.0f;
        for (int i = 0; i < numBars; ++i)
        {
            // h runs from 0 to c over the 49 bars, so l + 1 is at most n + 1, the last value
            // filled. The cosine weight flattens the curve at each random value, which avoids
            // kinks.
            const float h = (float) i * c / 48.0f;
            const int l = std::min ((int) std::floor (h), n);
            const float t = h - (float) l;
            out[(size_t) i] += (values[l] + (values[l + 1] - values[l]) * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t))) * b;
        }
    }
    const float norm = energy > 0.0f ? 1.0f / (0.75f * std::sqrt (energy)) : 0.0f;
    const float phase = random.nextFloat() * juce::MathConstants<float>::twoPi;
    // The hum makes five cycles across the 48 steps, starting at a new random phase on each roll.
    for (int i = 0; i < numBars; ++i)
        out[(size_t) i] = norm * out[(size_t) i] * (1.0f - s.hum)
                          + std::sin ((float) i * 10.0f * juce::MathConstants<float>::pi / 48.0f + phase) * s.hum;
}

NoiseIcon::NoiseIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "noise.";
    rawType = rawParameter (effects, prefix + "type");
    rawLevel = rawParameter (effects, prefix + "level");
    rawTone = rawParameter (effects, prefix + "tone");
    modLevel = displayParameter (engine, prefix + "level");
    modTone = displayParameter (engine, prefix + "tone");
    publishedGain = slotIndicatorValue (engine, slot, 0);
    blockCounter = slotIndicatorValue (engine, slot, 1);

    level = readValue (rawLevel, -18.0f);
    levelModulation = readValue (modLevel, level) - level;
    // Starting from the current count keeps the first tick from taking an old value for a running
    // effect.
    lastCounter = readValue (blockCounter, 0.0f);
    type = roundedSetting (rawType, 0, 0, 15);
    tone = toneInput();
    shape = noiseShape (type, tone);
    generateBars (shape, generator, barValues);
}

float NoiseIcon::toneInput() const noexcept
{
    return modTone != nullptr ? modTone->load (std::memory_order_relaxed) : readValue (rawTone, 0.0f);
}

bool NoiseIcon::tick (float seconds)
{
    const float c = readValue (blockCounter, lastCounter);
    // The effect counts as running until 16 ticks in a row bring no new count, so display ticks
    // that fall between audio blocks do not freeze the picture.
    staleTicks = c != lastCounter ? 0 : std::min (staleTicks + 1, 100);
    lastCounter = c;
    const bool isRunning = running();

    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    const float levelTarget = readValue (rawLevel, level);
    bool changed = smoothTowards (level, levelTarget, alphaP, 0.05f);
    // The modulation is kept as an offset from the unsmoothed base, so knob moves and modulation
    // can glide at different rates.
    changed |= smoothTowards (levelModulation, readValue (modLevel, levelTarget) - levelTarget, alphaM, 0.05f);
    // The floor of 0.0001 limits the gain to -80 dB and avoids the logarithm of zero. A stopped
    // effect counts as 0 dB, leaving the level setting visible.
    const float published = isRunning ? 20.0f * std::log10 (std::max (readValue (publishedGain, 1.0f), 0.0001f)) : 0.0f;
    changed |= smoothTowards (publishedLevel, published, alphaM, 0.05f);

    bool reroll = false;
    const int newType = rawType != nullptr ? roundedSetting (rawType, 0, 0, 15) : type;
    const float newTone = toneInput();
    // The tone is compared with the one last used, so slow drift adds up until it passes 0.05 dB
    // and triggers a roll, even while stopped.
    if (newType != type || std::abs (newTone - tone) > 0.05f)
    {
        type = newType;
        tone = newTone;
        shape = noiseShape (type, tone);
        reroll = true;
    }
    if (isRunning)
    {
        rerollTimer += seconds;
        if (rerollTimer >= 0.05f)
        {
            rerollTimer = 0.0f;
            reroll = true;
        }
    }
    if (! reroll)
        return changed;

    generateBars (shape, generator, barValues);
    // clickRate * 0.05 is the chance of a pop per roll: a rate of 4 gives 0.2. The pop of 2.4
    // exceeds the 1.25 limit in paint(), so it is drawn at that limit.
    if (isRunning && shape.clickRate * 0.05f > generator.nextFloat())
    {
        const float pop = generator.nextBool() ? 2.4f : -2.4f;
        barValues[(size_t) generator.nextInt (numBars)] = pop;
    }
    return true;
}

float NoiseIcon::amplitude() const noexcept
{
    // The dB sum maps -54 to 0 and +6 to full height: -18 dB gives 36 / 60 * 0.42 = 0.252.
    return juce::jlimit (0.0f, 1.0f, (levelModulation + level + publishedLevel + 54.0f) / 60.0f) * 0.42f;
}

void NoiseIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float a = amplitude();
    float heights[numBars];
    for (int i = 0; i < numBars; ++i)
        heights[i] = juce::jlimit (0.03f, 0.97f, 0.5f - juce::jlimit (-1.25f, 1.25f, barValues[(size_t) i]) * a);
    paintCentredTrace (g, bounds, colour, heights, numBars);
}
} // namespace lumvar::ui
