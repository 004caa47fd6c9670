/*
 * Draws one cycle of a sine as bit reduction, sample-and-hold and a low-pass would leave it. tick
 * moves six smoothed numbers, three settings and their modulation offsets, towards the current
 * readings and rebuilds the curve only if one changed; paint just draws the stored shape. The
 * constructor starts from the current readings, so the first picture needs no glide.
 */
#include "ui/icons/BitcrushIcon.h"

#include "core/ParameterIds.h"
#include "ui/icons/PeriodCurve.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/PictureSettings.h"

#include <cmath>
#include <complex>

namespace lumvar::ui
{
namespace
{
// Clamping first keeps the logarithm finite for a rate of zero or less.
float rateOctaves (float hz) { return std::log2 (juce::jlimit (20.0f, 48000.0f, hz)); }
} // namespace

void BitcrushIcon::renderWave (Wave& out, float bitDepth, float rateHz, float smoothPercent) noexcept
{
    const auto& sine = periodSineTable();
    const auto& cosine = periodCosineTable();
    // The step between levels: 8 bits give 1/128, and 1 bit gives 1, leaving only -1, 0 and 1.
    const float q = std::exp2 (1.0f - juce::jlimit (1.0f, 16.0f, bitDepth));

    // The cycle stands for 1 ms of a 1 kHz tone sampled at 256 kHz, held at the crush rate.
    float held[256];
    const double increment = std::min ((double) std::max (rateHz, 20.0f) / 256000.0, 1.0);
    double counter = 1.0;
    float value = 0.0f;
    for (int i = 0; i < 256; ++i)
    {
        if (counter >= 1.0)
        {
            // Keeping the fraction makes uneven holds average out: 48000 Hz adds 0.1875 per
            // sample, so holds last 5 or 6 samples. At 1000 Hz or below only sample 0 is taken,
            // and the whole cycle is flat.
            counter -= std::floor (counter);
            value = std::round (sine[(size_t) i] / q) * q;
        }
        held[i] = value;
        counter += increment;
    }

    const float m = juce::jlimit (0.0f, 1.0f, smoothPercent * 0.01f);
    if (m <= 0.0f)
    {
        std::copy (held, held + 256, out.begin());
        out[256] = out[0];
        return;
    }

    // More smoothing lowers the cutoff: at 11025 Hz, 100 percent gives 0.167 * 11025, about 1841
    // Hz.
    const float cutoff = juce::jlimit (20.0f, 21600.0f, (0.5f - 0.333f * m) * std::max (rateHz, 20.0f));
    const auto response = [cutoff] (float f) {
        const float x = f / cutoff;
        // A second-order Butterworth low-pass, squared to act as two in series, so the gain at the
        // cutoff is one half.
        const auto h = 1.0f / std::complex<float> (1.0f - x * x, 1.41421356f * x);
        return h * h;
    };
    const float phi1 = std::arg (response (1000.0f));

    std::fill (out.begin(), out.end(), 0.0f);
    for (int k = 0; k < 128; ++k)
    {
        float c = 0.0f, s = 0.0f;
        for (int n = 0; n < 256; ++n)
        {
            // The tables hold one period, so the phase wraps at 256: n = 100 with k = 3 gives 300,
            // which reads entry 44.
            const auto t = (size_t) ((n * k) & 255);
            c += held[n] * cosine[t];
            s += held[n] * sine[t];
        }
        const float scale = k == 0 ? 1.0f / 256.0f : 1.0f / 128.0f;
        c *= scale;
        s *= scale;
        if (std::abs (c) + std::abs (s) < 1.0e-7f)
            continue;
        const auto h = response (1000.0f * (float) k);
        const float gain = std::abs (h);
        // Subtracting k * phi1 is a pure time shift of the whole wave, so its form survives; for k
        // = 1, p is 0.
        const float p = std::arg (h) - (float) k * phi1;   // the fundamental keeps its place
        const float cp = std::cos (p), sp = std::sin (p);
        // G (C cos (t + p) + S sin (t + p)) = G ((C cp + S sp) cos t + (S cp - C sp) sin t)
        const float a = gain * (c * cp + s * sp), b = gain * (s * cp - c * sp);
        for (int n = 0; n < 256; ++n)
        {
            const auto t = (size_t) ((n * k) & 255);
            out[(size_t) n] += a * cosine[t] + b * sine[t];
        }
    }
    out[256] = out[0];
}

BitcrushIcon::BitcrushIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "crush.";
    rawBits = rawParameter (effects, prefix + "bits");
    rawRate = rawParameter (effects, prefix + "rate");
    rawSmooth = rawParameter (effects, prefix + "smooth");
    modBits = displayParameter (engine, prefix + "bits");
    modRate = displayParameter (engine, prefix + "rate");
    modSmooth = displayParameter (engine, prefix + "smooth");

    bits = readValue (rawBits, 8.0f);
    const float rate = readValue (rawRate, 11025.0f);
    logRate = rateOctaves (rate);
    smooth = readValue (rawSmooth, 0.0f);
    bitsModulation = readValue (modBits, bits) - bits;
    rateModulation = rateOctaves (readValue (modRate, rate)) - logRate;
    smoothModulation = readValue (modSmooth, smooth) - smooth;
    render();
}

void BitcrushIcon::render() noexcept
{
    // Base plus offset may leave a setting's range; renderWave does the limiting.
    renderWave (shape, bits + bitsModulation, std::exp2 (logRate + rateModulation), smooth + smoothModulation);
}

bool BitcrushIcon::tick (float seconds)
{
    const float bitsTarget = readValue (rawBits, bits);
    const float rate = readValue (rawRate, std::exp2 (logRate));
    const float rateTarget = rateOctaves (rate);
    const float smoothTarget = readValue (rawSmooth, smooth);

    const float alphaP = smoothingAlpha (seconds, smoothingMs), alphaM = smoothingAlpha (seconds, modSmoothingMs);
    // The |= below does not short-circuit, so all six values advance even after one has changed.
    bool changed = smoothTowards (bits, bitsTarget, alphaP, 0.005f);
    changed |= smoothTowards (logRate, rateTarget, alphaP, 0.002f);
    changed |= smoothTowards (smooth, smoothTarget, alphaP, 0.05f);
    // Offsets are taken from the target, not the gliding value; otherwise an unmodulated move from
    // 8 to 4 bits would briefly count as an offset of -4.
    changed |= smoothTowards (bitsModulation, readValue (modBits, bitsTarget) - bitsTarget, alphaM, 0.005f);
    changed |= smoothTowards (rateModulation, rateOctaves (readValue (modRate, rate)) - rateTarget, alphaM, 0.002f);
    changed |= smoothTowards (smoothModulation, readValue (modSmooth, smoothTarget) - smoothTarget, alphaM, 0.05f);
    if (! changed)
        return false;
    render();
    return true;
}

void BitcrushIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    paintPeriodCurve (g, bounds, colour, shape.data());
}
} // namespace lumvar::ui
