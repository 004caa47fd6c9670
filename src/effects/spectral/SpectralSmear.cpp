/*
 * Blurs a spectrum in time by smoothing each bin's magnitude from frame to frame. For each
 * channel, processSpectrum analyses the bins into magnitudes and frequencies, updates the smoothed
 * state, and resynthesises from that state over the same bins. Each channel has its own vocoder
 * and state, kept between frames and cleared by onReset.
 */
#include "effects/spectral/SpectralSmear.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Smear";

enum class P { time, enabled, count };

const Row rows[] = {
    //      id         label   range                                     default
    number ("time",    "Time", centredRange (0.01f, 8.0f, 0.001f, 0.5f), 0.5f),
    toggle ("enabled", "On",   true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralSmear::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralSmear::SpectralSmear (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralSmear::~SpectralSmear() = default;

// Seven time constants: a fall of about 61 dB.
double SpectralSmear::extraTailSeconds() const { return std::max ((double) params.value (P::time), 0.0) * 7.0; }

void SpectralSmear::onPrepare()
{
    const auto bins = (size_t) numBins;
    for (int c = 0; c < 2; ++c)
    {
        vocoders[(size_t) c].prepare (numBins, fftSize, hopSize);
        smoothedMagnitudes[(size_t) c].assign (bins, 0.0f);
        // Only sized here; onReset supplies the starting frequencies.
        heldFrequencies[(size_t) c].assign (bins, 0.0f);
    }
    // One scratch pair serves both channels, because each channel's analysis is used up before the
    // next begins.
    magnitudes.assign (bins, 0.0f);
    frequencies.assign (bins, 0.0f);
}

void SpectralSmear::onReset()
{
    for (int c = 0; c < 2; ++c)
    {
        vocoders[(size_t) c].reset();
        std::fill (smoothedMagnitudes[(size_t) c].begin(), smoothedMagnitudes[(size_t) c].end(), 0.0f);
        // An untouched bin sounds at its own centre frequency.
        for (int k = 0; k < numBins; ++k)
            heldFrequencies[(size_t) c][(size_t) k] = (float) k;
    }
}

void SpectralSmear::processSpectrum (SpectralFrame& frame)
{
    const float coefficient = frameCoefficient (params.value (P::time));

    for (int c = 0; c < frame.numChannels; ++c)
    {
        auto& vocoder = vocoders[(size_t) c];
        auto& smoothed = smoothedMagnitudes[(size_t) c];
        auto& held = heldFrequencies[(size_t) c];
        vocoder.analyse (frame.channels[(size_t) c], magnitudes.data(), frequencies.data());

        float* level = smoothed.data();
        // Counted in bins rather than hertz: onReset stores k as the centre of bin k.
        float* hz = held.data();
        const float* m = magnitudes.data();
        const float* f = frequencies.data();
        // As a select rather than a branch, so that the loop vectorises.
        for (int k = 0; k < numBins; ++k)
        {
            // The frequency follows only while the level rises or holds.
            const float mk = m[k], lk = level[k], fk = f[k], hk = hz[k];
            hz[k] = mk >= lk ? fk : hk;
            // With a coefficient of 0.9, a level of 1 meeting a magnitude of 0.2 falls to 0.8 *
            // 0.9 + 0.2 = 0.92 and keeps its old frequency. A level of 0.2 meeting 1 rises to 0.28
            // and takes the new one.
            level[k] = (lk - mk) * coefficient + mk;
        }

        vocoder.synthesise (smoothed.data(), held.data(), frame.channels[(size_t) c]);
    }
}
} // namespace lumvar
