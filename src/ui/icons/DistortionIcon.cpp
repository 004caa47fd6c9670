/*
 * Computes and draws one period of a test sine after distortion. A sampled sine goes through the
 * mode's shaper, is split into harmonics, has the linear filters applied to each harmonic as a
 * complex factor, and is summed again into 257 points. The icon keeps smoothed copies of the
 * settings, with modulation held apart as an offset from the base value. On a tick that changes
 * something it rebuilds the target curve and then blends it into the one that paint shows.
 */
#include "ui/icons/DistortionIcon.h"

#include "core/ParameterIds.h"
#include "dsp/DriveStage.h"
#include "effects/character/DistortionEffect.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
using Complex = std::complex<float>;
constexpr float root2 = 1.41421356f;
const Complex j1 { 0.0f, 1.0f };

// These filters take w = f / corner. This one is a second-order Butterworth response: at w = 1 it
// leaves 1 / root2, or -3 dB.
Complex lowPass2 (float w) { return 1.0f / Complex (1.0f - w * w, root2 * w); }
Complex highPass2 (float w) { return -w * w / Complex (1.0f - w * w, root2 * w); }
// In the first-order shelves g is a linear gain, not dB: here it is reached as w falls to 0, and
// in highShelf1 as w grows.
Complex lowShelf1 (float w, float g) { return Complex (g, w) / Complex (1.0f, w); }
Complex highShelf1 (float w, float g) { return Complex (1.0f, g * w) / Complex (1.0f, w); }

Complex lowShelf2 (float w, float db)
{
    // a is the square root of the shelf's linear gain, since the formula yields a * a at its low
    // end: 6 dB gives a = 1.41 and a gain of about 2. Far above the corner the response returns to
    // 1.
    const float a = std::pow (10.0f, db / 40.0f), k = std::sqrt (a) / 0.7f;
    return a * Complex (a - w * w, k * w) / Complex (1.0f - a * w * w, k * w);
}

Complex highShelf2 (float w, float db)
{
    const float a = std::pow (10.0f, db / 40.0f), k = std::sqrt (a) / 0.7f;
    return a * Complex (1.0f - a * w * w, k * w) / Complex (a - w * w, k * w);
}

float decibelsToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

Complex distortionPostResponse (const DistortionPost& s, float f)
{
    Complex h;
    if (s.mode >= 12)
    {
        const auto v = DistortionEffect::modeVoicing (s.mode - 12, s.drive);
        // Tone tilts the spectrum with two opposite shelves: at tone 1 the highs gain 6 dB and the
        // lows lose 6 dB. The other branch passes tone into the voicing instead.
        h = highShelf2 (f / 1243.0f, 6.0f * s.tone) * lowShelf2 (f / 448.0f, -6.0f * s.tone)
            * highShelf2 (f / v.highHz, v.postHighDb) * lowShelf2 (f / v.lowHz, v.postLowDb) * decibelsToGain (v.outputDb);
    }
    else
    {
        const auto v = DriveStage::voicing (s.mode, s.drive, s.tone);
        h = highShelf1 (f / v.highShelfHz, decibelsToGain (v.highShelfDb))
            * lowShelf1 (f / v.lowShelfHz, decibelsToGain (v.lowShelfDb));
    }
    if (s.highCutHz < 19999.0f)
        h *= lowPass2 (f / s.highCutHz);
    return h;
}

void computeDistortionCurve (float out[257], int mode, float drive, float tone, float lowCutHz, float highCutHz)
{
    const auto& sine = periodSineTable();
    const auto& cosine = periodCosineTable();
    const int d = juce::jlimit (0, 17, mode);
    drive = juce::jlimit (0.0f, 1.0f, drive);
    tone = juce::jlimit (-1.0f, 1.0f, tone);
    lowCutHz = juce::jlimit (20.0f, 20000.0f, lowCutHz);
    highCutHz = juce::jlimit (20.0f, 20000.0f, highCutHz);

    // Harmonics stop at 20 kHz: 100 of them for 200 Hz and 20 for 1000 Hz. That fits spectrum[101]
    // and stays below the 128 that 256 samples can resolve.
    const float f0 = d < 12 ? 200.0f : 1000.0f;
    const int harmonics = std::min (100, (int) (20000.0f / f0));

    const float a0 = lowCutHz > 20.5f ? std::abs (highPass2 (f0 / lowCutHz)) : 1.0f;
    // The sine normally enters at 10^-0.6, about 0.25 or -12 dB; modes 2 and 3 use full level, and
    // mode 3 does not take the low cut into account. The input is a single sine, so a cut before
    // the shaper merely scales it.
    const float amp = d == 2 ? a0 : d == 3 ? 1.0f : a0 * std::pow (10.0f, -0.6f);

    float y[256];
    float mix = 1.0f;
    if (d == 11)
    {
        // The step grows from 2 / 1024 at drive 0 to 2 / 16 = 0.125 at drive 1, where a sine of
        // amplitude 0.25 is left with the levels -0.25, -0.125, 0, 0.125 and 0.25.
        const float step = 2.0f / std::exp2 (10.0f - 6.0f * drive);
        for (int k = 0; k < 256; ++k)
            y[k] = step * std::round (amp * sine[(size_t) k] / step);
    }
    else if (d < 11)
    {
        const auto shaper = DriveStage::setupShaper (d, drive);
        for (int k = 0; k < 256; ++k)
            y[k] = shaper.apply (amp * sine[(size_t) k]);
    }
    else
    {
        const auto r = DistortionEffect::modeVoicing (d - 12, drive);
        const Complex pre = lowShelf2 (f0 / r.lowHz, r.preLowDb) * highShelf2 (f0 / r.highHz, r.preHighDb);
        const float k = std::max (r.knee, 0.5f);
        // Subtracting the clipper's output at the bias makes zero input give zero. Dividing by its
        // slope there, measured over +/-0.001, gives quiet signals unit gain; the floor of 1.0e-6
        // prevents a division by zero where the clipper is flat.
        const float s0 = DistortionEffect::softClip (r.bias, k);
        const float slope = std::max ((DistortionEffect::softClip (r.bias + 0.001f, k)
                                       - DistortionEffect::softClip (r.bias - 0.001f, k)) / 0.002f, 1.0e-6f);
        const float a = decibelsToGain (r.driveDb) * std::abs (pre) * amp;
        for (int n = 0; n < 256; ++n)
            y[n] = (DistortionEffect::softClip (r.bias + a * sine[(size_t) n], k) - s0) / slope;
        // The shaped signal fades in over the first quarter of the drive range: drive 0.1 gives a
        // mix of 0.4.
        mix = juce::jlimit (0.0f, 1.0f, 4.0f * drive);
    }

    const DistortionPost post { d, drive, tone, highCutHz };
    Complex spectrum[101] {};
    for (int i = 1; i <= harmonics; ++i)
    {
        float c = 0.0f, s = 0.0f;
        for (int k = 0; k < 256; ++k)
        {
            // The mask wraps the phase to one period of 256 steps: harmonic 3 at sample 100 reads
            // entry 300 & 255 = 44.
            const auto t = (size_t) ((i * k) & 255);
            c += y[k] * cosine[t];
            s += y[k] * sine[t];
        }
        c /= 128.0f;
        s /= 128.0f;
        if (std::abs (c) + std::abs (s) < 1.0e-7f)
            continue;
        // Complex (c, -s) is the phasor whose real part, turned by the phase, gives c * cos + s *
        // sin. The sum starts at harmonic 1, so any DC from an asymmetric shaper is left out.
        spectrum[i] = mix * Complex (c, -s) * distortionPostResponse (post, (float) i * f0);
    }
    if (mix < 1.0f)
    {
        const Complex cut = highCutHz < 19999.0f ? lowPass2 (f0 / highCutHz) : Complex (1.0f, 0.0f);
        // The dry share is a pure sine, phasor -j, so it adds to the fundamental alone. It passes
        // the high cut but not the tone and voicing shelves.
        spectrum[1] += -j1 * (1.0f - mix) * amp * cut;
    }

    // The fundamental becomes a sine from phase 0, so the line stays put whatever the filters do to the phase.
    const float anchor = std::abs (spectrum[1]) > 0.0f
                             ? std::atan2 (spectrum[1].imag(), spectrum[1].real()) + juce::MathConstants<float>::halfPi
                             : 0.0f;
    std::fill (out, out + 257, 0.0f);
    for (int i = 1; i <= harmonics; ++i)
    {
        if (spectrum[i] == Complex())
            continue;
        // Turning harmonic i by i times the anchor shifts the whole wave in time, so its shape is
        // kept.
        const Complex z = spectrum[i] * std::polar (1.0f, -(float) i * anchor);
        for (int k = 0; k < 256; ++k)
        {
            const auto t = (size_t) ((i * k) & 255);
            out[k] += z.real() * cosine[t] - z.imag() * sine[t];
        }
    }

    float peak = 0.0f;
    for (int k = 0; k < 256; ++k)
        peak = std::max (peak, std::abs (out[k]));
    // Measured against the input level, so that a nearly silent result is drawn flat and its
    // rounding noise is not blown up to full height.
    if (peak > 0.001f * amp)
        for (int k = 0; k < 256; ++k)
            out[k] /= peak;
    else
        std::fill (out, out + 256, 0.0f);
    out[256] = out[0];
}

DistortionIcon::DistortionIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "distortion.";
    rawMode = rawParameter (effects, prefix + "mode");
    rawDrive = rawParameter (effects, prefix + "drive");
    rawTone = rawParameter (effects, prefix + "tone");
    rawLowCut = rawParameter (effects, prefix + "lowCut");
    rawHighCut = rawParameter (effects, prefix + "highCut");
    modDrive = displayParameter (engine, prefix + "drive");
    modTone = displayParameter (engine, prefix + "tone");
    modLowCut = displayParameter (engine, prefix + "lowCut");
    modHighCut = displayParameter (engine, prefix + "highCut");

    // The members take the current settings at once, so the first ticks do not glide in from the
    // header's defaults.
    const auto in = readInputs();
    drive = in.drive;
    tone = in.tone;
    lowCut = in.lowCut;
    highCut = in.highCut;
    driveModulation = in.driveModulation;
    toneModulation = in.toneModulation;
    lowCutModulation = in.lowCutModulation;
    highCutModulation = in.highCutModulation;
    mode = in.mode;
    rebuildCurve();
    periodCurve.settle();
}

DistortionIcon::Inputs DistortionIcon::readInputs() const noexcept
{
    const auto octaves = [] (float hz) { return std::log2 (juce::jlimit (20.0f, 20000.0f, hz)); };
    Inputs in;
    in.drive = readValue (rawDrive, 50.0f);
    in.tone = readValue (rawTone, 0.0f);
    const float low = readValue (rawLowCut, 20.0f), high = readValue (rawHighCut, 20000.0f);
    in.lowCut = octaves (low);
    in.highCut = octaves (high);
    in.driveModulation = readValue (modDrive, in.drive) - in.drive;
    in.toneModulation = readValue (modTone, in.tone) - in.tone;
    // Cuts are held in octaves, so smoothing moves evenly in pitch: a cut at 100 Hz modulated to
    // 400 Hz gives an offset of 2.
    in.lowCutModulation = octaves (readValue (modLowCut, low)) - in.lowCut;
    in.highCutModulation = octaves (readValue (modHighCut, high)) - in.highCut;
    in.mode = roundedSetting (rawMode, 0, 0, 17);
    return in;
}

void DistortionIcon::rebuildCurve() noexcept
{
    // Base plus modulation may leave the valid range; computeDistortionCurve clamps its arguments.
    // Percentages become fractions here and octaves become Hz.
    computeDistortionCurve (periodCurve.target.data(), mode, 0.01f * (drive + driveModulation),
                            0.01f * (tone + toneModulation), std::exp2 (lowCut + lowCutModulation),
                            std::exp2 (highCut + highCutModulation));
}

bool DistortionIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    if (in.mode != mode)
    {
        mode = in.mode;
        periodCurve.restart();
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    changed |= smoothTowards (drive, in.drive, alphaP, 0.05f);
    changed |= smoothTowards (tone, in.tone, alphaP, 0.05f);
    changed |= smoothTowards (lowCut, in.lowCut, alphaP, 0.002f);
    changed |= smoothTowards (highCut, in.highCut, alphaP, 0.002f);
    changed |= smoothTowards (driveModulation, in.driveModulation, alphaM, 0.05f);
    changed |= smoothTowards (toneModulation, in.toneModulation, alphaM, 0.05f);
    changed |= smoothTowards (lowCutModulation, in.lowCutModulation, alphaM, 0.002f);
    changed |= smoothTowards (highCutModulation, in.highCutModulation, alphaM, 0.002f);
    // Returning here when nothing moves saves the harmonic analysis, by far the heaviest part of a
    // tick. The rebuild must come before the blend, which would otherwise use the previous target.
    if (! periodCurve.advance (seconds, morphMs, changed))
        return false;
    rebuildCurve();
    periodCurve.blend();
    return true;
}

void DistortionIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    paintPeriodCurve (g, bounds, colour, periodCurve.shown.data());
}
} // namespace lumvar::ui
