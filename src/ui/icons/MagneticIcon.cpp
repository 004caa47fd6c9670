/*
 * Records the loss gains published for the left and right channels as a scrolling history and
 * draws them as two lines with a filled band between. tick() first uses the published counter to
 * see whether the effect is running, then advances a flutter oscillator and appends an entry for
 * each sixtieth of a second that has built up. paint() only reads that history.
 */
#include "ui/icons/MagneticIcon.h"

#include "core/ParameterIds.h"
#include "effects/character/MagneticEffect.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr float entrySeconds = 1.0f / 60.0f;

float restingHeight (float gain)
{
    return juce::jlimit (0.0f, 1.0f, 20.0f * std::log10 (std::max (gain, 1.0e-4f)) / 36.0f + 1.0f) * 0.36f;
}

/** The first of modulated, raw and fallback that is there. */
float firstOf (const std::atomic<float>* modulated, const std::atomic<float>* raw, float fallback)
{
    return readValue (modulated, readValue (raw, fallback));
}
} // namespace

float magneticLevelHeight (float gain, float wobbleDb) noexcept
{
    // The negated test also sends NaN to 0. Without this cut, an upward wobble could lift a nearly
    // silent channel off the centre: a gain of 0.009 is about -41 dB, and 6 dB of wobble would
    // take it above the -36 dB floor.
    if (! (gain >= 0.01f))
        return 0.0f;
    // A gain of 0.5 with -12 dB of wobble makes about -18 dB, half of the 36 dB range, so the
    // height is 0.18.
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (std::max (gain, 1.0e-4f)) + wobbleDb) / 36.0f + 1.0f) * 0.36f;
}

MagneticIcon::MagneticIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "magnetic.";
    rawAmount = rawParameter (effects, prefix + "amount");
    rawBalance = rawParameter (effects, prefix + "balance");
    rawRate = rawParameter (effects, prefix + "rate");
    modAmount = displayParameter (engine, prefix + "amount");
    modBalance = displayParameter (engine, prefix + "balance");
    modRate = displayParameter (engine, prefix + "rate");
    lossLeft = slotIndicatorValue (engine, slot, 0);
    lossRight = slotIndicatorValue (engine, slot, 1);
    counter = slotIndicatorValue (engine, slot, 2);

    lastCounter = readValue (counter, 0.0f);
    const Entry resting { restingHeight (readValue (lossLeft, 1.0f)), restingHeight (readValue (lossRight, 1.0f)) };
    // Filled with level lines so that a picture painted before its first tick is not empty.
    history.fill (resting);
}

bool MagneticIcon::tick (float seconds)
{
    const float c = readValue (counter, lastCounter);
    if (c == lastCounter)
    {
        // Up to 15 unchanged ticks still scroll, which bridges ticks that come faster than the
        // counter moves.
        if (++staleTicks > 15)
        {
            staleTicks = 16;   // stays frozen; no count to overflow however long the effect rests
            return false;
        }
    }
    else
    {
        staleTicks = 0;
        lastCounter = c;
    }

    const float amount = juce::jlimit (0.0f, 1.0f, 0.01f * firstOf (modAmount, rawAmount, 30.0f));
    const float balance = juce::jlimit (0.0f, 1.0f, 0.01f * firstOf (modBalance, rawBalance, 0.0f));
    const auto shape = MagneticEffect::displayShape (amount, balance);

    const float rate = juce::jlimit (6.0f, 30.0f, firstOf (modRate, rawRate, 15.0f));
    // The flutter runs at a third of the rate setting: 15 gives 5 cycles per second.
    flutterPhase += rate * seconds / 3.0f;
    // A new depth is drawn only when the phase wraps, where the sine is near zero, so the line
    // hardly jumps. Squaring favours shallow cycles: a draw of 0.5 gives about 0.44.
    if (flutterPhase >= 1.0f)
    {
        flutterPhase -= std::floor (flutterPhase);
        const float u = random.nextFloat();
        flutterAmplitude = 0.75f * u * u + 0.25f;
    }
    const float s = std::sin (juce::MathConstants<float>::twoPi * flutterPhase);
    accumulator += seconds;
    if (accumulator < entrySeconds)
        return false;

    const float wobble = (s >= 0.0f ? shape.flutterPeak : shape.flutterDip) * s * flutterAmplitude;
    const Entry next { magneticLevelHeight (readValue (lossLeft, 1.0f), wobble),
                       magneticLevelHeight (readValue (lossRight, 1.0f), wobble) };
    // A late tick repeats the same entry to keep the scroll speed true: 40 ms adds two and carries
    // about 7 ms over.
    do
    {
        std::move (history.begin() + 1, history.end(), history.begin());
        history.back() = next;
        accumulator -= entrySeconds;
    } while (accumulator >= entrySeconds);
    return true;
}

void MagneticIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    juce::Path upper, lower, band;
    for (int i = 0; i < historyLength; ++i)
    {
        const float x = b.getX() + b.getWidth() * (0.05f + 0.9f * (float) i / (float) (historyLength - 1));
        const juce::Point<float> up (x, b.getY() + b.getHeight() * (0.5f - history[(size_t) i].upper));
        const juce::Point<float> down (x, b.getY() + b.getHeight() * (0.5f + history[(size_t) i].lower));
        if (i == 0)
        {
            upper.startNewSubPath (up);
            lower.startNewSubPath (down);
        }
        else
        {
            upper.lineTo (up);
            lower.lineTo (down);
        }
    }
    band = upper;
    // Goes back along the lower edge from right to left, so the outline encloses the band instead
    // of crossing itself.
    for (int i = historyLength - 1; i >= 0; --i)
    {
        const float x = b.getX() + b.getWidth() * (0.05f + 0.9f * (float) i / (float) (historyLength - 1));
        band.lineTo (x, b.getY() + b.getHeight() * (0.5f + history[(size_t) i].lower));
    }
    band.closeSubPath();
    if (g.getClipBounds().isEmpty())
        return;
    g.setColour (colour.withMultipliedAlpha (0.22f));
    g.fillPath (band);
    const float width = iconStrokeWidth (b.getHeight());
    strokeIconPath (g, upper, colour, width);
    strokeIconPath (g, lower, colour, width);
}
} // namespace lumvar::ui
