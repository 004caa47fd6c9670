/*
 * Draws the frequency response of a pair of filters as one curve per stereo channel. Raw and
 * modulated settings are read each tick and smoothed, with frequencies in octaves and modulation
 * as offsets from the base value. From these the two target curves are computed and blended into
 * the picture, cross-fading when style or slope changes. The gap between the channels' smoothed
 * frequency offsets decides how visible the separate right curve is.
 */
#include "ui/icons/DualFilterIcon.h"

#include "core/ParameterIds.h"
#include "effects/time/DualFilter.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"
#include "ui/icons/ResponseCurves.h"

#include <cmath>
#include <complex>

namespace lumvar::ui
{
namespace
{
// Clamping before the logarithm keeps a reading of 0 Hz from becoming minus infinity.
float clampedOctaves (float hz) { return std::log2 (juce::jlimit (20.0f, 20000.0f, hz)); }

/** A resonant band-pass of quality q at w = f / centre: (j w / q) / (1 - w^2 + j w / q). */
std::complex<float> bandPass (float w, float q)
{
    // At the centre w = 1 the ratio is a / a = 1, so the peak stays at 0 dB for any q and only the
    // width changes.
    const std::complex<float> a (0.0f, w / q);
    return a / (std::complex<float> (1.0f - w * w, 0.0f) + a);
}
} // namespace

DualFilterIcon::DualFilterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "dualfilter.";
    rawFreq = rawParameter (effects, prefix + "freq");
    rawSpacing = rawParameter (effects, prefix + "spacing");
    rawResonance = rawParameter (effects, prefix + "resonance");
    rawStyle = rawParameter (effects, prefix + "style");
    rawSlope = rawParameter (effects, prefix + "slope");
    modFreq = displayParameter (engine, prefix + "freq");
    modSpacing = displayParameter (engine, prefix + "spacing");
    modResonance = displayParameter (engine, prefix + "resonance");
    pair = stereoParameter (engine, prefix + "freq");

    const auto in = readInputs();
    logFrequency = in.logFrequency;
    spacing = in.spacing;
    resonance = in.resonance;
    frequencyModulation = in.frequencyModulation;
    leftOffset = in.leftOffset;
    rightOffset = in.rightOffset;
    spacingModulation = in.spacingModulation;
    resonanceModulation = in.resonanceModulation;
    style = in.style;
    // Needs the offsets assigned above, because visibilityFor works from them.
    steep = in.steep;
    // The same rule as every tick, so the right curve cannot drop out on the first frame.
    stereo.visibility = visibilityFor();
    // Must be packed exactly as in tick: style 1 with a steep slope gives 3. A different packing
    // would start a fade on the first tick.
    stereo.morph.key = style * 2 + (steep ? 1 : 0);
    computeTargets();
    stereo.morph.settle();
}

DualFilterIcon::Inputs DualFilterIcon::readInputs() const noexcept
{
    Inputs in;
    const float raw = readValue (rawFreq, 1000.0f);
    in.logFrequency = clampedOctaves (raw);
    in.spacing = readValue (rawSpacing, 1.5f);
    in.resonance = readValue (rawResonance, 0.5f);
    const float modulated = readValue (modFreq, raw);
    in.frequencyModulation = clampedOctaves (modulated) - in.logFrequency;
    // Each channel's offset is measured from the unmodulated base. Without a stereo pair both
    // channels take the same modulated value, so the curves coincide.
    in.leftOffset = clampedOctaves (pair != nullptr ? (*pair)[0].load (std::memory_order_relaxed) : modulated) - in.logFrequency;
    in.rightOffset = clampedOctaves (pair != nullptr ? (*pair)[1].load (std::memory_order_relaxed) : modulated) - in.logFrequency;
    in.spacingModulation = readValue (modSpacing, in.spacing) - in.spacing;
    in.resonanceModulation = readValue (modResonance, in.resonance) - in.resonance;
    in.style = readValue (rawStyle, 0.0f) > 0.5f ? 1 : 0;
    in.steep = readValue (rawSlope, 0.0f) > 0.5f;
    return in;
}

float DualFilterIcon::visibilityFor() const noexcept
{
    // Gaps up to 0.02 octaves count as none and 0.07 or more as full: 0.045 gives 0.5.
    return juce::jlimit (0.0f, 1.0f, (std::abs (leftOffset - rightOffset) - 0.02f) / 0.05f);
}

float DualFilterIcon::responseDb (float f, float fc, float fm, float s, float r, int shape, bool steepSlope) noexcept
{
    if (shape == 1)
    {
        const float n = steepSlope ? 2.0f : 1.0f;
        const float q = DualFilter::bandQuality (r, steepSlope);
        constexpr float decades = 9.965784f;   // log2 of 1000
        const float fmc = juce::jlimit (20.0f, 20000.0f, fm), fcc = juce::jlimit (20.0f, 20000.0f, fc);
        const float p = std::log2 (fmc / 20.0f) / decades;
        // The sweep is stretched by 2s octaves so that the band can leave the range at both ends:
        // at p = 0 its upper edge is at 20 Hz, at p = 1 its lower edge is at 20 kHz. With both
        // frequencies at 632 Hz and s = 1, the edges fall near 1265 and 316 Hz. The ratio fcc /
        // fmc then moves the band for this channel.
        const float high = 20.0f * std::exp2 (p * (decades + 2.0f * s)) * (fcc / fmc);
        const float low = high * std::exp2 (-2.0f * s);
        // The peak height of a second-order low-pass: q = 2 gives about 2.07, or 6.3 dB. Up to q =
        // 0.7072 there is no peak, and the test also keeps the root away from zero or negative
        // values.
        const float peak = q <= 0.7072f ? 1.0f : q / std::sqrt (1.0f - 1.0f / (4.0f * q * q));
        const float top = 20.0f * std::log10 (std::max (peak, 1.0e-9f)) * n;
        const float sigma = juce::jlimit (0.2f, 0.55f, 0.55f - 0.07f * std::log2 (std::max (q / 0.707f, 1.0f)));
        const float oh = std::log2 (f / high), ol = std::log2 (f / low);
        // Each edge is a Butterworth slope, 12 dB per octave or 24 when steep, with the resonance
        // added as a bell around it. The bell narrows by 0.07 octaves per doubling of q.
        return -10.0f * std::log10 (1.0f + std::pow (f / high, 4.0f * n)) - 10.0f * std::log10 (1.0f + std::pow (low / f, 4.0f * n))
               + top * std::exp (-oh * oh / (2.0f * sigma * sigma)) + top * std::exp (-ol * ol / (2.0f * sigma * sigma));
    }
    const float qp = std::pow (25.0f, 0.55f * r);
    const float f1 = fc * std::exp2 (-0.5f * s), f2 = fc * std::exp2 (0.5f * s);
    const float apart = s * std::pow (25.0f, r);
    // Evens out the sum of the two peaks. At spacing 0 they coincide and add up to 2, so g is 0.5;
    // far apart or sharply resonant they hardly overlap and g nears 1.
    const float g = 1.0f / (1.0f + 1.0f / (1.0f + apart * apart));
    return 20.0f * std::log10 (std::max (g * std::abs (bandPass (f / f1, qp) + bandPass (f / f2, qp)), 1.0e-9f));
}

void DualFilterIcon::computeCurve (response::Curve& out, float channelHz, float monoHz) const noexcept
{
    const float s = juce::jlimit (0.0f, 5.0f, spacing + spacingModulation);
    const float r = juce::jlimit (0.0f, 1.0f, resonance + resonanceModulation);
    for (int i = 0; i < 97; ++i)
    {
        const float db = responseDb (response::pointHz (i), channelHz, monoHz, s, r, style, steep);
        // 0 dB sits at 0.28 and louder means a smaller value: -24 dB gives about 0.615. The clamp
        // is reached near +16.5 and -48 dB.
        out[(size_t) i] = juce::jlimit (0.05f, 0.95f, 0.28f - db * 0.013958334f);
    }
}

void DualFilterIcon::computeTargets() noexcept
{
    const float mono = std::exp2 (logFrequency + frequencyModulation);
    computeCurve (stereo.morph.target[0], std::exp2 (logFrequency + leftOffset), mono);
    computeCurve (stereo.morph.target[1], std::exp2 (logFrequency + rightOffset), mono);
}

bool DualFilterIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    if (stereo.morph.setKey (in.style * 2 + (in.steep ? 1 : 0)))
    {
        // Style and slope switch at once, without smoothing; the cross-fade started by setKey
        // hides the jump.
        style = in.style;
        steep = in.steep;
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    changed |= smoothTowards (logFrequency, in.logFrequency, alphaP, 0.002f);
    changed |= smoothTowards (spacing, in.spacing, alphaP, 0.002f);
    changed |= smoothTowards (resonance, in.resonance, alphaP, 0.001f);
    changed |= smoothTowards (frequencyModulation, in.frequencyModulation, alphaM, 0.002f);
    changed |= smoothTowards (leftOffset, in.leftOffset, alphaM, 0.002f);
    changed |= smoothTowards (rightOffset, in.rightOffset, alphaM, 0.002f);
    changed |= smoothTowards (spacingModulation, in.spacingModulation, alphaM, 0.002f);
    changed |= smoothTowards (resonanceModulation, in.resonanceModulation, alphaM, 0.001f);
    // Comes after the smoothing, so visibility follows the offsets as drawn and the right curve
    // fades in and out with them.
    if (! stereo.advance (seconds, morphMs, changed, visibilityFor()))
        return false;
    computeTargets();
    stereo.morph.blend();
    return true;
}

void DualFilterIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    stereo.paint (g, bounds, colour);
}
} // namespace lumvar::ui
