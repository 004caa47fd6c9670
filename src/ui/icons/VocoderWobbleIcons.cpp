/*
 * Animates and draws two effect pictures: a row of bars for vocoder band levels and a curve for
 * the wobble's pitch deviation. In both, tick() polls the published values, smooths the parameters
 * and returns whether a repaint is due, and paint() draws from the state it left. The vocoder's
 * frequency limits are the exception, read directly while drawing. Changes of band count or stereo
 * mode go through a ChoiceFade, which paint() turns into blending weights.
 */
#include "ui/icons/VocoderWobbleIcons.h"

#include "core/ParameterIds.h"
#include "effects/character/WobbleEffect.h"
#include "effects/time/VocoderEffect.h"

namespace lumvar::ui
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

VocoderIcon::VocoderIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "vocoder.";
    shift.bind (effects, engine, prefix + "shift", 0.0f, false);
    bandsRaw = rawParameter (effects, prefix + "bands");
    lowHz = rawParameter (effects, prefix + "lowHz");
    highHz = rawParameter (effects, prefix + "highHz");
    for (int i = 0; i < 4; ++i)
        packed[(size_t) i].bind (slotIndicatorValue (engine, slot, i));
    // Has to come after bandsRaw is set, because currentBars() reads it. Resetting to the present
    // count means the icon does not open with a fade.
    bars.reset (currentBars());
}

// The count is parsed from the choice's own text, so a name starting with 20 would give 16 bars.
// An index outside the list uses the nearest end.
int VocoderIcon::barCount (int choice) noexcept
{
    const auto& names = VocoderEffect::bandChoices();
    return std::min (maxBars, names[juce::jlimit (0, names.size() - 1, choice)].getIntValue());
}

int VocoderIcon::currentBars() const noexcept
{
    // Without a parameter to read, choice index 2 is assumed.
    return barCount (bandsRaw != nullptr ? juce::roundToInt (bandsRaw->load (std::memory_order_relaxed)) : 2);
}

// Each float carries four bands: band 6 is position 2 of values[1]. The decibel range -60 to -24
// maps to 0..1, so -42 dB gives 18 / 36 = 0.5, and levels outside the range are clamped.
float VocoderIcon::decodedLevel (const float* values, int band) noexcept
{
    const float db = VocoderEffect::unpackBandLevel (finiteOr (values[band / 4], 0.0f), band % 4);
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 36.0f);
}

bool VocoderIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool repaint = shift.update (pa, ma, 0.01f);
    // The |= operator, unlike ||, evaluates its right side even when repaint is already true,
    // which matters because the call also advances the fade.
    repaint |= bars.follow (currentBars(), seconds, morphMs);

    float values[4];
    bool live = false;
    for (int i = 0; i < 4; ++i)
    {
        packed[(size_t) i].poll();
        values[i] = packed[(size_t) i].value();
        live |= packed[(size_t) i].live();
    }
    // Bars rise with the modulation constant and fall with the slower parameter one.
    for (int b = 0; b < maxBars; ++b)
    {
        // One live value is enough to drive the bars. With none live the target is 0, so the bars
        // sink instead of freezing. Levels beyond the shown count are updated too, ready for a
        // switch to more bars.
        const float target = live ? decodedLevel (values, b) : 0.0f;
        float& l = levels[(size_t) b];
        repaint |= smoothTowards (l, target, target > l ? ma : pa, 0.002f);
    }
    return repaint;
}

void VocoderIcon::drawBars (juce::Graphics& g, juce::Rectangle<float> b, int n, float weight, juce::Colour c) const
{
    const float sh = shift.value();
    const float lo = readValue (lowHz, 120.0f), hi = readValue (highHz, 7500.0f);
    // The limits of 120 and 7500 Hz span log2 (62.5), about 5.97 octaves. The floor of one octave
    // keeps the later division valid when the limits meet or cross.
    const float octaves = std::max (std::log2 (hi / std::max (lo, 1.0f)), 1.0f);
    // The row spans 0.05 to 0.95 of the width, and each bar fills 0.64 of its pitch.
    const float pitch = 0.9f / (float) n, half = 0.32f * pitch;
    // Bands outside the row read as 0, so levels slid past either end fade out instead of
    // repeating the edge band.
    auto bandLevel = [&] (int j) { return j >= 0 && j < n ? levels[(size_t) j] : 0.0f; };

    for (int i = 0; i < n; ++i)
    {
        // The shift in octaves times bars per octave: a raised formant shows each band's level further right.
        const float v = juce::jlimit (-1.0f, (float) n, (float) i - (sh / 12.0f) * (float) n / octaves);
        const int j = (int) std::floor (v);
        // Linear blend of two neighbours: v = 2.25 takes three quarters of band 2 and one quarter
        // of band 3.
        const float value = bandLevel (j) + (bandLevel (j + 1) - bandLevel (j)) * (v - (float) j);
        const float height = barHeight (value);
        const float centre = 0.05f + ((float) i + 0.5f) * pitch;
        const auto bar = juce::Rectangle<float>::leftTopRightBottom (
            b.getX() + b.getWidth() * (centre - half), b.getY() + b.getHeight() * (0.92f - height),
            b.getX() + b.getWidth() * (centre + half), b.getY() + 0.92f * b.getHeight());
        // Height runs from 0.04 to 0.86, which maps to an alpha of 0.55 to 1 before the fade
        // weight is applied.
        g.setColour (c.withMultipliedAlpha (((height - 0.04f) * 0.45f / 0.82f + 0.55f) * weight));
        g.fillRoundedRectangle (bar, std::min (0.5f * bar.getWidth(), 1.5f));
    }
}

void VocoderIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // With no change under way the weight is forced to 1, so one row is drawn at full strength.
    // During a change the old row fades out beneath the new one.
    const float w = bars.from == bars.to ? 1.0f : bars.weight();
    if (bars.from != bars.to && 1.0f - w > 0.0f)
        drawBars (g, b, bars.from, 1.0f - w, c);
    if (w > 0.0f)
        drawBars (g, b, bars.to, w, c);
}

// ---------------------------------------------------------------------------------------------------------------

WobbleIcon::WobbleIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : stereoRaw (rawParameter (effects, slotPrefix (slot) + "wobble.stereo"))
{
    const auto prefix = slotPrefix (slot) + "wobble.";
    amount.bind (effects, engine, prefix + "amount", 10.0f, false);
    balance.bind (effects, engine, prefix + "balance", 10.0f, false);
    wowRate.bind (effects, engine, prefix + "wowRate", 0.4f, true);
    flutterRate.bind (effects, engine, prefix + "flutterRate", 8.0f, true);
    // The switch is held as choice 0 or 1, so turning stereo on or off can fade the second curve.
    stereo.reset (readValue (stereoRaw, 0.0f) > 0.5f ? 1 : 0);
    wow.bind (slotIndicatorValue (engine, slot, 0));
    flutter.bind (slotIndicatorValue (engine, slot, 1));
}

bool WobbleIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    bool moved = amount.update (pa, ma, 0.05f);
    moved |= balance.update (pa, ma, 0.05f);
    moved |= wowRate.update (pa, ma, 0.001f);
    moved |= flutterRate.update (pa, ma, 0.001f);
    moved |= stereo.follow (readValue (stereoRaw, 0.0f) > 0.5f ? 1 : 0, seconds, morphMs);

    const float before = wow.last + flutter.last;
    wow.poll();
    flutter.poll();
    // The negated equality also counts a NaN sum as movement.
    const bool turned = ! (wow.last + flutter.last == before);
    // Phase movement asks for a repaint only while wow is live; parameter movement does so
    // regardless.
    return moved || (wow.live() && turned);
}

namespace
{
// The lower limit of 0.1 also keeps the division by the wow rate in deviation() finite.
float wowRateHz (float v) noexcept { return juce::jlimit (0.1f, 4.0f, v); }
float flutterRateHz (float v) noexcept { return juce::jlimit (6.0f, 20.0f, v); }
// The square root lifts small settings into view: 25 percent shows as 0.5 and 10 percent as about
// 0.32.
float amountShown (float percent) noexcept { return std::sqrt (juce::jlimit (0.0f, 1.0f, percent / 100.0f)); }
} // namespace

// Wow stays at full strength up to a balance of 50 and then fades, reaching 0.5 at 75 and 0 at
// 100. With amount 10, balance 10 and a rate of 0.4 the factors are 1, 1 and 0.316, giving about
// 0.11 of the height.
float WobbleIcon::wowAmplitude() const noexcept
{
    const double wr = wowRateHz (wowRate.value());
    const double depthMs = wr <= 1.0 ? 16.5 : WobbleEffect::logInterpolate (wr, 1.0, 16.5, 4.0, 14.7);
    const float bal = juce::jlimit (0.0f, 1.0f, balance.value() / 100.0f);
    return (float) (depthMs / 16.5) * std::min (2.0f * (1.0f - bal), 1.0f) * amountShown (amount.value()) * 0.34f;
}

// Mirrors the wow balance: flutter grows up to a balance of 50 and stays full above it, so a
// balance of 10 gives 0.2. Depth is relative to that at 6 Hz, the lowest rate allowed.
float WobbleIcon::flutterAmplitude() const noexcept
{
    const double fr = flutterRateHz (flutterRate.value());
    const float bal = juce::jlimit (0.0f, 1.0f, balance.value() / 100.0f);
    return (float) (WobbleEffect::flutterDepth (fr) / WobbleEffect::flutterDepth (6.0)) * std::min (2.0f * bal, 1.0f)
           * amountShown (amount.value()) * 0.09f;
}

float WobbleIcon::deviation (float u, float o) const noexcept
{
    const float wr = wowRateHz (wowRate.value()), fr = flutterRateHz (flutterRate.value());
    const float cycles = cyclesShown (wr);
    const float flutterCycles = cycles * fr / wr / 3.0f;   // a third of the true ratio, so flutter stays legible
    // Distance back from the right end of the curve. At u = 0.95 it is 0 and both sines sit at
    // their published phases; further left shows earlier phases, with the whole cycle count spread
    // over 0.9 of the width.
    const float back = 0.95f - u;
    return std::sin (o + wow.value() - twoPi * cycles * back / 0.9f) * wowAmplitude()
           + std::sin (flutter.value() - twoPi * flutterCycles * back / 0.9f) * flutterAmplitude();
}

void WobbleIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float s = iconStrokeWidth (b.getHeight());
    // Screen y grows downwards, so the deviation is subtracted to make a positive one rise.
    auto curve = [&] (float o) { return plotPath (b, 200, [&] (float u, int) { return 0.5f - deviation (u, o); }); };
    // Blends between the two choices: at weight 0.25, switching on gives 0.25 and switching off
    // gives 0.75.
    const float sw = (float) stereo.from + (float) (stereo.to - stereo.from) * stereo.weight();
    if (sw > 0.0f)
        strokeIconPath (g, curve (2.5132742f), lightColour (c).withMultipliedAlpha (sw), 0.85f * s);
    // Drawn last so the main curve lies over the lighter second one.
    strokeIconPath (g, curve (0.0f), c, s);
}
} // namespace lumvar::ui
