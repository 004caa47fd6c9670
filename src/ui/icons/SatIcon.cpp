/*
 * Computes one period of a driven, low-passed sine and shows it as the saturator's picture. Each
 * tick reads the inputs, smooths the set values and their modulation separately, and rebuilds the
 * curve only while a value moves or a fade runs. A type change restarts the fade, since a shape
 * cannot be smoothed like a number. Paint only draws the blended result.
 */
#include "ui/icons/SatIcon.h"

#include "core/ParameterIds.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>

namespace lumvar::ui
{
void computeSatCurve (float out[257], int type, float driveDb, float cutoffHz)
{
    const auto& sine = periodSineTable();
    const auto& cosine = periodCosineTable();
    const float gain = std::pow (10.0f, juce::jlimit (-12.0f, 24.0f, driveDb) / 20.0f);

    float shaped[256];
    // The small starting peak keeps the later division away from zero.
    float peak = 1.0e-6f;
    for (int k = 0; k < 256; ++k)
    {
        const float s = gain * sine[(size_t) k];
        // The factor 2/pi scales the arctangent so that all three shapes stay within -1 to 1.
        const float e = type == 1 ? std::atan (s) * 0.63661975f : type == 2 ? juce::jlimit (-1.0f, 1.0f, s) : std::tanh (s);
        shaped[k] = e;
        peak = std::max (peak, std::abs (e));
    }

    constexpr float root2 = 1.41421356f;
    const float w1 = 200.0f / cutoffHz;
    // Phase of the fundamental through the second-order low-pass. Subtracting j times this from
    // harmonic j shifts the whole wave in time, so the fundamental stays in place when the cutoff
    // moves.
    const float phi1 = std::atan2 (-root2 * w1, 1.0f - w1 * w1);

    std::fill (out, out + 257, 0.0f);
    // The shapes are odd functions, so a sine leaves them with odd harmonics only. The last, 99 x
    // 200 Hz, is 19.8 kHz.
    for (int j = 1; j <= 99; j += 2)
    {
        float sum = 0.0f;
        // The mask wraps the phase to the 256-step table: j = 3 and k = 100 give 300, which reads
        // entry 44.
        for (int k = 0; k < 256; ++k)
            sum += shaped[k] * sine[(size_t) ((j * k) & 255)];
        const float b = 2.0f / (256.0f * peak) * sum;
        if (std::abs (b) < 1.0e-5f)
            continue;
        const float w = (float) j * 200.0f / cutoffHz;
        const float g = 1.0f / std::sqrt ((1.0f - w * w) * (1.0f - w * w) + 2.0f * w * w);
        const float phi = std::atan2 (-root2 * w, 1.0f - w * w) - (float) j * phi1;
        // Splits b g sin(x + phi) into its cosine and sine parts, so the sum below needs only
        // table reads.
        const float cs = b * g * std::sin (phi), sn = b * g * std::cos (phi);
        for (int k = 0; k < 256; ++k)
        {
            const auto t = (size_t) ((j * k) & 255);
            out[k] += cs * cosine[t] + sn * sine[t];
        }
    }
    out[256] = out[0];
}

SatIcon::SatIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "sat.";
    rawDrive = rawParameter (effects, prefix + "drive");
    rawTone = rawParameter (effects, prefix + "tone");
    rawType = rawParameter (effects, prefix + "type");
    modDrive = displayParameter (engine, prefix + "drive");
    modTone = displayParameter (engine, prefix + "tone");

    const auto in = readInputs();
    drive = in.drive;
    tone = in.tone;
    driveModulation = in.driveModulation;
    toneModulation = in.toneModulation;
    type = in.type;
    // The curve is built from unsmoothed values and then settled, so the first picture appears
    // without a fade.
    rebuildCurve();
    periodCurve.settle();
}

SatIcon::Inputs SatIcon::readInputs() const noexcept
{
    Inputs in;
    in.drive = readValue (rawDrive, 0.0f);
    in.tone = readValue (rawTone, 0.0f);
    // Modulation is kept as an offset from the set value, so each can glide at its own speed
    // before they are added again.
    in.driveModulation = readValue (modDrive, in.drive) - in.drive;
    in.toneModulation = readValue (modTone, in.tone) - in.tone;
    in.type = roundedSetting (rawType, 0, 0, 2);
    return in;
}

void SatIcon::rebuildCurve() noexcept
{
    const float t = juce::jlimit (-1.0f, 1.0f, tone + toneModulation);
    // The cutoff is spaced logarithmically: tone -1 gives 1 kHz, 0 about 4.2 kHz and 1 about 18
    // kHz.
    const float cutoff = std::pow (10.0f, 3.0f + 1.255f * (t + 1.0f) * 0.5f);
    computeSatCurve (periodCurve.target.data(), type, drive + driveModulation, cutoff);
}

bool SatIcon::tick (float seconds)
{
    const auto in = readInputs();
    bool changed = false;
    if (in.type != type)
    {
        type = in.type;
        periodCurve.restart();
        changed = true;
    }
    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    changed |= smoothTowards (drive, in.drive, alphaP, 0.02f);
    changed |= smoothTowards (tone, in.tone, alphaP, 0.001f);
    changed |= smoothTowards (driveModulation, in.driveModulation, alphaM, 0.02f);
    changed |= smoothTowards (toneModulation, in.toneModulation, alphaM, 0.001f);
    // With nothing moving and no fade running, this skips the costly sum over 50 harmonics.
    if (! periodCurve.advance (seconds, morphMs, changed))
        return false;
    rebuildCurve();
    periodCurve.blend();
    return true;
}

void SatIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    paintPeriodCurve (g, bounds, colour, periodCurve.shown.data());
}
} // namespace lumvar::ui
