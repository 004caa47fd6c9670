/*
 * Models a formant filter's magnitude response and animates it as one curve per stereo channel.
 * The constructor copies the current parameters into the smoothed fields; after that, each tick
 * reads a fresh snapshot and glides the fields towards it. When stereo.advance reports movement,
 * tick recomputes both target curves and blends them for paint. The curves are built from the
 * smoothed fields, not from the snapshot, so the fields must be updated first.
 */
#include "ui/icons/FormantIcon.h"

#include "core/ParameterIds.h"
#include "effects/time/FormantFilter.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"
#include "ui/icons/ResponseCurves.h"

#include <cmath>
#include <complex>

namespace lumvar::ui
{
namespace
{
/** A band-pass whose quality is limited to 4, at w = f / centre. */
std::complex<float> limitedBandPass (float w, float q)
{
    // Limits q smoothly: 1 becomes 0.97, 4 becomes 2.83, and large values approach 4. At w = 1 the
    // result is 1 for any q, so narrowing a band leaves its own peak height alone.
    const float limited = q / std::sqrt (1.0f + (q / 4.0f) * (q / 4.0f));
    const std::complex<float> a (0.0f, w / limited);
    return a / (std::complex<float> (1.0f - w * w, 0.0f) + a);
}
} // namespace

FormantIcon::FormantIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "formant.";
    rawVowel = rawParameter (effects, prefix + "vowel");
    rawShift = rawParameter (effects, prefix + "shift");
    rawShiftHz = rawParameter (effects, prefix + "shiftHz");
    rawResonance = rawParameter (effects, prefix + "resonance");
    rawStyle = rawParameter (effects, prefix + "style");
    modShift = displayParameter (engine, prefix + "shift");
    modShiftHz = displayParameter (engine, prefix + "shiftHz");
    modResonance = displayParameter (engine, prefix + "resonance");
    pair = stereoParameter (engine, prefix + "vowel");

    // Starting on the current values keeps a new icon from gliding in from the defaults.
    const auto in = readInputs();
    vowel = in.vowel;
    shift = in.shift;
    shiftHz = in.shiftHz;
    resonance = in.resonance;
    leftOffset = in.leftOffset;
    rightOffset = in.rightOffset;
    shiftModulation = in.shiftModulation;
    shiftHzModulation = in.shiftHzModulation;
    resonanceModulation = in.resonanceModulation;
    style = in.style;
    // The same rule as every tick, so the right curve cannot drop out on the first frame.
    stereo.visibility = visibilityFor();
    stereo.morph.key = style;
    // Reads the fields set above, and settle needs the finished targets.
    computeTargets();
    stereo.morph.settle();
}

FormantIcon::Inputs FormantIcon::readInputs() const noexcept
{
    Inputs in;
    in.vowel = readValue (rawVowel, 0.0f);
    in.shift = readValue (rawShift, 0.0f);
    in.shiftHz = readValue (rawShiftHz, 0.0f);
    in.resonance = readValue (rawResonance, 0.5f);
    // Kept relative to the plain vowel so that knob and modulation can glide with separate time
    // constants: vowel 1.5 and left value 2.0 give 0.5. Without a pair both offsets are 0 and the
    // curves coincide.
    in.leftOffset = pair != nullptr ? (*pair)[0].load (std::memory_order_relaxed) - in.vowel : 0.0f;
    in.rightOffset = pair != nullptr ? (*pair)[1].load (std::memory_order_relaxed) - in.vowel : 0.0f;
    in.shiftModulation = readValue (modShift, in.shift) - in.shift;
    in.shiftHzModulation = readValue (modShiftHz, in.shiftHz) - in.shiftHz;
    in.resonanceModulation = readValue (modResonance, in.resonance) - in.resonance;
    in.style = roundedSetting (rawStyle, 0, 0, 2);
    return in;
}

float FormantIcon::visibilityFor() const noexcept
{
    // A spread up to 0.02 gives 0, 0.06 gives one half, and 0.1 or more gives 1.
    return juce::jlimit (0.0f, 1.0f, (std::abs (leftOffset - rightOffset) - 0.02f) / 0.08f);
}

float FormantIcon::pointFrequency (int i) noexcept
{
    // Equal steps of i are equal frequency ratios, so point 48 lies near 693 Hz.
    return 80.0f * std::pow (75.0f, (float) i / 96.0f);
}

float FormantIcon::responseDb (float f, float v, float t, float h, float r, int shape) noexcept
{
    if (shape == 0)
    {
        // The row holds three centres, three levels, then three bandwidths. This shape ignores the
        // shift in Hz; the others ignore the semitones.
        const auto vowelRow = FormantFilter::vowelAt (v);
        const float pitch = std::exp2 (juce::jlimit (-12.0f, 12.0f, t) / 12.0f);
        // Falls from about 2.99 at r = 0 to 0.5 at r = 1, so more resonance narrows the bands.
        const float widen = 1.22f * std::pow (6.0f, 0.5f - r);
        std::complex<float> sum;
        for (int k = 0; k < 3; ++k)
        {
            const float centre = vowelRow[(size_t) k], level = vowelRow[(size_t) (3 + k)], band = vowelRow[(size_t) (6 + k)];
            // Quality comes from the unshifted centre, so a shift moves a band without changing
            // its relative width.
            sum += level * limitedBandPass (f / (centre * pitch), centre / (band * widen));
        }
        return 20.0f * std::log10 (std::max (2.0f * std::abs (sum), 1.0e-9f));
    }
    const auto centres = FormantFilter::fourFormantsAt (v);
    const float weight = FormantFilter::resonanceGain (shape, r);
    // Shape 2 adds its formants to a direct level that drops from 1 at r = 0 to 0.63 (-4 dB) at r
    // = 1; shape 1 starts from silence.
    std::complex<float> sum (shape == 2 ? std::pow (10.0f, -4.0f * r * r / 20.0f) : 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k)
    {
        const float centre = centres[(size_t) k] + juce::jlimit (-500.0f, 500.0f, h);
        // A downward shift can take a low centre to zero or below, where f / centre breaks down:
        // 400 Hz moved by -500 Hz is skipped.
        if (centre <= 30.0f)
            continue;
        sum += weight * limitedBandPass (f / centre, FormantFilter::formantQ (shape, k, r));
    }
    return 20.0f * std::log10 (std::max (std::abs (sum), 1.0e-9f));
}

void FormantIcon::computeCurve (response::Curve& out, float vowelPosition) const noexcept
{
    const float v = juce::jlimit (0.0f, 4.0f, vowelPosition);
    const float t = shift + shiftModulation, h = shiftHz + shiftHzModulation;
    const float r = juce::jlimit (0.0f, 1.0f, resonance + resonanceModulation);
    const float top = style == 0 ? 8.0f : style == 1 ? 18.0f : 22.0f;
    for (int i = 0; i < 97; ++i)
    {
        const float db = responseDb (pointFrequency (i), v, t, h, r, style);
        // A level equal to top lands at 0.12, and one 44 dB lower reaches the limit of 0.95.
        out[(size_t) i] = juce::jlimit (0.05f, 0.95f, 0.12f + (top - db) * 0.018863635f);
    }
}

void FormantIcon::computeTargets() noexcept
{
    computeCurve (stereo.morph.target[0], vowel + leftOffset);
    computeCurve (stereo.morph.target[1], vowel + rightOffset);
}

bool FormantIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    if (stereo.morph.setKey (in.style))
    {
        style = in.style;
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    // Using |= runs every step even after one has reported a change. The tolerances follow each
    // value's unit, such as 0.2 for Hz.
    changed |= smoothTowards (vowel, in.vowel, alphaP, 0.002f);
    changed |= smoothTowards (shift, in.shift, alphaP, 0.01f);
    changed |= smoothTowards (shiftHz, in.shiftHz, alphaP, 0.2f);
    changed |= smoothTowards (resonance, in.resonance, alphaP, 0.001f);
    changed |= smoothTowards (leftOffset, in.leftOffset, alphaM, 0.002f);
    changed |= smoothTowards (rightOffset, in.rightOffset, alphaM, 0.002f);
    changed |= smoothTowards (shiftModulation, in.shiftModulation, alphaM, 0.01f);
    changed |= smoothTowards (shiftHzModulation, in.shiftHzModulation, alphaM, 0.2f);
    changed |= smoothTowards (resonanceModulation, in.resonanceModulation, alphaM, 0.001f);
    // The visibility is taken from the offsets just smoothed. Returning here saves evaluating the
    // response at 97 points per channel.
    if (! stereo.advance (seconds, morphMs, changed, visibilityFor()))
        return false;
    computeTargets();
    stereo.morph.blend();
    return true;
}

void FormantIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    stereo.paint (g, bounds, colour);
}
} // namespace lumvar::ui
