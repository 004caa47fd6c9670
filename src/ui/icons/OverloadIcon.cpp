/*
 * Shows the waveform the overload effect makes of a sine by running a private instance of that
 * effect. The instance reads its settings from a value store owned by the icon, which
 * renderOverloadCurve() fills before each run. tick() smooths the continuous settings, starts a
 * fade when a discrete one changes and renders only if the shown values differ from those last
 * rendered. paint() draws the blended curve, so the effect never runs while painting.
 */
#include "ui/icons/OverloadIcon.h"

#include "core/ParameterIds.h"
#include "effects/character/OverloadOwnValues.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>
#include <cstring>

namespace lumvar::ui
{
namespace
{
// The order is shared by the parameter suffixes, the value store and the index lists below, so a
// change here has to be carried through all of them.
constexpr const char* names[OverloadIcon::numValues] = { "drive", "punish", "style", "lowCut", "thump",
                                                         "tone", "highCut", "steep", "output", "auto" };
// The continuous positions, in the order of the smoothed bases and offsets.
constexpr int continuous[5] = { 0, 3, 5, 6, 8 };
// These positions hold choices; they are compared as a key and fade instead of gliding.
constexpr int discrete[5] = { 1, 2, 4, 7, 9 };
// At 48 kHz a period of 240 samples is 200 Hz, and the test signal holds four periods.
constexpr int period = 240, testLength = 960;
} // namespace

// The effect receives pointers into store, so store must stay in place as long as the effect uses
// them. A name missing from the table gets the first value instead of null.
std::unique_ptr<Effect> OverloadIcon::makeEffect (Values& store)
{
    auto made = makeOverloadOver ([&store] (const char* name) -> std::atomic<float>* {
        for (int i = 0; i < numValues; ++i)
            if (std::strcmp (name, names[i]) == 0)
                return &store[(size_t) i];
        return &store[0];
    });
    made->prepare (48000.0, testLength);
    return made;
}

// values must be the store the effect was made over, otherwise the settings written here do not
// reach it.
void renderOverloadCurve (Effect& effect, OverloadIcon::Values& values, const float display[10], float out[257])
{
    for (int i = 0; i < OverloadIcon::numValues; ++i)
        values[(size_t) i].store (display[i], std::memory_order_relaxed);

    float samples[testLength];
    const float level = std::pow (10.0f, -0.6f);
    for (int n = 0; n < testLength; ++n)
        samples[n] = level * std::sin (juce::MathConstants<float>::twoPi * (float) (n % period) / (float) period);
    float* channels[] = { samples };
    juce::AudioBuffer<float> buffer (channels, 1, testLength);
    // Resetting first makes the curve depend on the settings alone, not on the previous render.
    effect.reset();
    effect.process (buffer);

    // Only the last of the four periods is measured, giving the effect three to settle.
    const float* last = samples + testLength - period;
    float mean = 0.0f;
    for (int k = 0; k < period; ++k)
        mean += last[k];
    mean /= (float) period;
    // Correlating with a cosine and a sine finds the phase of the fundamental. Reading the period
    // back by that shift starts its rising zero crossing at the left edge: an output leading by a
    // quarter period gives a shift of 60, so point 0 reads sample 180.
    float c = 0.0f, s = 0.0f;
    for (int k = 0; k < period; ++k)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) k / (float) period;
        c += std::cos (a) * (last[k] - mean);
        s += std::sin (a) * (last[k] - mean);
    }
    const float shift = c == 0.0f && s == 0.0f ? 0.0f : std::atan2 (c, s) / juce::MathConstants<float>::twoPi * (float) period;

    float peak = 0.0f;
    for (int l = 0; l < 256; ++l)
    {
        const float g = (float) l * (float) period / 256.0f - shift;
        const float h = g - (float) period * std::floor (g / (float) period);
        // The remainder covers h rounding up to a full period, and the next sample wraps likewise,
        // so the interpolation joins the end to the start.
        const int i = ((int) h) % period;
        const float v = last[i] + (last[(i + 1) % period] - last[i]) * (h - std::floor (h)) - mean;
        out[l] = std::isfinite (v) ? v : 0.0f;
        peak = std::max (peak, std::abs (out[l]));
    }
    // Scaling to the peak shows the shape and hides plain gain. A nearly silent result becomes a
    // flat line instead of magnified residue.
    if (peak > 1.0e-5f)
        for (int l = 0; l < 256; ++l)
            out[l] /= peak;
    else
        std::fill (out, out + 256, 0.0f);
    out[256] = out[0];
}

OverloadIcon::OverloadIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "overload.";
    for (int i = 0; i < numValues; ++i)
        raw[(size_t) i] = rawParameter (effects, prefix + names[i]);
    for (int c = 0; c < 5; ++c)
        modulated[(size_t) c] = displayParameter (engine, prefix + names[continuous[c]]);

    effect = makeEffect (values);
    for (int c = 0; c < 5; ++c)
    {
        bases[(size_t) c] = readValue (raw[(size_t) continuous[c]], 0.0f);
        offsets[(size_t) c] = readValue (modulated[(size_t) c], bases[(size_t) c]) - bases[(size_t) c];
    }
    // The key and the bases must be in place before render(), which reads them through
    // displayValues(), and settle() follows once the target curve exists.
    key = readKey();
    render();
    periodCurve.settle();
}

OverloadIcon::~OverloadIcon() = default;

// Style runs from 0 to 4 and the other choices are 0 or 1. Continuous positions stay 0, so
// comparing whole arrays detects only changed choices.
std::array<int, OverloadIcon::numValues> OverloadIcon::readKey() const noexcept
{
    std::array<int, numValues> k {};
    for (int i : discrete)
        k[(size_t) i] = roundedSetting (raw[(size_t) i], 0, 0, i == 2 ? 4 : 1);
    return k;
}

// Merges the choices with base plus offset. The sum is limited here because modulation can push it
// outside 0 to 1.
std::array<float, OverloadIcon::numValues> OverloadIcon::displayValues() const noexcept
{
    std::array<float, numValues> d {};
    for (int i : discrete)
        d[(size_t) i] = (float) key[(size_t) i];
    for (int c = 0; c < 5; ++c)
        d[(size_t) continuous[c]] = juce::jlimit (0.0f, 1.0f, bases[(size_t) c] + offsets[(size_t) c]);
    return d;
}

void OverloadIcon::render()
{
    // Remembering the exact inputs lets tick() tell whether the target curve is still current.
    rendered = displayValues();
    renderOverloadCurve (*effect, values, rendered.data(), periodCurve.target.data());
    ++renders;
}

bool OverloadIcon::tick (float seconds)
{
    bool changed = false;
    const auto k = readKey();
    if (k != key)
    {
        key = k;
        // The fade restarts before render() overwrites the target further down.
        periodCurve.restart();
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    for (int c = 0; c < 5; ++c)
    {
        auto& base = bases[(size_t) c];
        const float r = readValue (raw[(size_t) continuous[c]], base);
        changed |= smoothTowards (base, r, alphaP, 0.001f);
        changed |= smoothTowards (offsets[(size_t) c], readValue (modulated[(size_t) c], r) - r, alphaM, 0.001f);
    }
    if (! periodCurve.advance (seconds, morphMs, changed))
        return false;
    // During a fade only the blend moves unless a shown value did: the effect runs only for a new target.
    if (displayValues() != rendered)
        render();
    periodCurve.blend();
    return true;
}

void OverloadIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    paintPeriodCurve (g, bounds, colour, periodCurve.shown.data());
}
} // namespace lumvar::ui
