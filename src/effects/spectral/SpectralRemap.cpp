#include "effects/spectral/SpectralRemap.h"

#include <cmath>

namespace lumvar
{
namespace
{
/** Sum of squared magnitudes in four interleaved partial sums: no single chain of dependent additions. */
float energyOf (const std::complex<float>* bins, int count) noexcept
{
    float sums[4] {};
    int k = 0;
    for (; k + 4 <= count; k += 4)
        for (int j = 0; j < 4; ++j)
            sums[j] += bins[k + j].real() * bins[k + j].real() + bins[k + j].imag() * bins[k + j].imag();
    for (; k < count; ++k)
        sums[0] += bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag();
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
} // namespace

SpectralRemap::SpectralRemap (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows)
    : params (engine, prefix, rows)
{
}

void SpectralRemap::onPrepare()
{
    const auto bins = (size_t) numBins;
    for (auto& v : vocoders)
        v.prepare (numBins, fftSize, hopSize);
    magnitudes.assign (bins, 0.0f);
    frequencies.assign (bins, 0.0f);
    outputBins.assign (bins, {});
    for (auto& p : outputPhase)
        p.assign (bins, 0.0f);
    peaks.assign (bins, 0);
    regionEnds.assign (bins, 0);
    landing.assign (bins, 0);
    targets.assign (bins, 0.0f);
    turns.assign (bins, {});
}

void SpectralRemap::onReset()
{
    for (auto& v : vocoders)
        v.reset();
    for (auto& p : outputPhase)
        std::fill (p.begin(), p.end(), 0.0f);
}

void SpectralRemap::processSpectrum (SpectralFrame& frame)
{
    const bool active = updateMapping (frame);
    for (int c = 0; c < frame.numChannels; ++c)
    {
        auto* bins = frame.channels[(size_t) c];
        auto& vocoder = vocoders[(size_t) c];
        vocoder.analyse (bins, magnitudes.data(), frequencies.data());
        if (active)
            remapChannel (bins, vocoder.lastPhase.data(), outputPhase[(size_t) c].data());
    }
}

void SpectralRemap::remapChannel (std::complex<float>* bins, const float* inputPhase, float* lastOutputPhase) noexcept
{
    const float nyquist = (float) sampleRate * 0.5f;
    const float advance = (float) hopSize * 6.2831855f / (float) fftSize;
    const int last = numBins - 1;
    const float* m = magnitudes.data();
    auto* out = outputBins.data();

    const float inputEnergy = energyOf (bins, numBins);

    // A plateau counts once, at its left end. Every bin is written and only peaks move the count on: noise has
    // peaks at random, which no branch predicts.
    int peakCount = 0;
    for (int k = 1; k < last; ++k)
    {
        peaks[(size_t) peakCount] = k;
        peakCount += (int) ((m[k] > 1.0e-9f) & (m[k] > m[k - 1]) & (m[k] >= m[k + 1]));
    }

    // Each region ends at the valley between its peak and the next; when the valley is the peak itself, just before
    // the next. The last region runs to the top bin.
    for (int j = 0; j + 1 < peakCount; ++j)
    {
        const int p = peaks[(size_t) j], q = peaks[(size_t) j + 1];
        int least = p;
        for (int l = p + 1; l < q; ++l)
            least = m[l] < m[least] ? l : least;
        regionEnds[(size_t) j] = least == p ? q - 1 : least;
    }
    if (peakCount > 0)
        regionEnds[(size_t) peakCount - 1] = last;

    for (int j = 0; j < peakCount; ++j)
        targets[(size_t) j] = mapFrequency (frequencies[(size_t) peaks[(size_t) j]] * binHz);

    // Where each peak lands and how far its region turns there, in passes over all peaks that keep the divisions
    // and polynomials in flight together; only the middle one, which gathers phases, stays scalar. A dropped
    // region gets index -1; its other values are kept finite and in range but not used.
    float* phase = targets.data();
    int* land = landing.data();
    const float top = (float) last;
    for (int j = 0; j < peakCount; ++j)
    {
        const float target = phase[j];
        const bool lands = (target > 0.0f) & (target < nyquist);
        const float ratio = target / binHz;
        const float o = lands ? ratio : 0.0f;
        const int index = (int) roundSmall (std::min (o, top));
        phase[j] = o * advance;
        land[j] = (index + 1) * (int) lands - 1;
    }
    // The region turns so that its peak continues the phase the last output had at the new bin.
    for (int j = 0; j < peakCount; ++j)
        targets[(size_t) j] += lastOutputPhase[std::max (landing[(size_t) j], 0)] - inputPhase[peaks[(size_t) j]];
    for (int j = 0; j < peakCount; ++j)
    {
        float s, c;
        sinCosFast (targets[(size_t) j], s, c);
        turns[(size_t) j] = { c, s };
    }

    std::fill (outputBins.begin(), outputBins.end(), std::complex<float>());
    for (int j = 0, regionStart = 0; j < peakCount; regionStart = regionEnds[(size_t) j] + 1, ++j)
    {
        const int index = landing[(size_t) j];
        if (index < 0)
            continue;
        const int p = peaks[(size_t) j];
        const float c = turns[(size_t) j].real(), s = turns[(size_t) j].imag();
        // Only the bins that land inside the spectrum.
        const int from = std::max (regionStart, p - index);
        const int to = std::min (regionEnds[(size_t) j], last - index + p);
        const int shift = index - p;
        for (int l = from; l <= to; ++l)
        {
            const float re = bins[l].real(), im = bins[l].imag();
            out[l + shift] += std::complex<float> (re * c - im * s, re * s + im * c);
        }
    }

    const float outputEnergy = energyOf (out, numBins);
    // Regions piled onto the same bins may add up; the frame only ever keeps or loses level.
    const float gain = outputEnergy > inputEnergy && outputEnergy > 0.0f ? std::sqrt (inputEnergy / outputEnergy) : 1.0f;

    for (int k = 0; k < numBins; ++k)
    {
        const float re = out[k].real(), im = out[k].imag();
        bins[k] = { re * gain, im * gain };
        lastOutputPhase[k] = atan2Fast (im, re);
    }
}
} // namespace lumvar
