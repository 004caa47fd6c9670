#include "effects/spectral/SpectralRemap.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace lumvar
{
namespace
{
/** Sum of squared magnitudes in four interleaved partial sums: no single chain of dependent additions. */
LUMVARA_SPECTRAL_CLONES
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

LUMVARA_SPECTRAL_CLONES
void magnitudesOf (const std::complex<float>* bins, float* magnitudes, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        magnitudes[k] = std::sqrt (bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag());
}

/** Per bin 1 to last - 1: 1 for a peak (a plateau counts once, at its left end), 2 for one lower than the bin before,
    4 for one at or below the peak threshold (or not a number). */
LUMVARA_SPECTRAL_CLONES
void classifyBins (const float* m, int last, std::int32_t* kinds) noexcept
{
    for (int k = 1; k < last; ++k)
    {
        const float v = m[k];
        const bool audible = v > 1.0e-9f;
        kinds[k] = (std::int32_t) (audible & (v > m[k - 1]) & (v >= m[k + 1])) | ((std::int32_t) (v < m[k - 1]) << 1)
                   | ((std::int32_t) ! audible << 2);
    }
}

/** Peak j's region ends at the bin of least magnitude from it to the next peak's bin - 1 (the lowest on ties); when
    that is the peak itself, just before the next. */
int valleyAfter (const float* m, int p, int q) noexcept
{
    int least = p;
    for (int l = p + 1; l < q; ++l)
        least = m[l] < m[least] ? l : least;
    return least == p ? q - 1 : least;
}

/**
    The peaks and the ends of their regions, in one pass without branches: noise has peaks at random, which no
    branch predicts. Between two peaks whose bins in between are all above the threshold, the magnitude falls (or
    stays) and then rises strictly up to the next peak, as any bin where it rose and did not rise further would be a
    peak itself; so the valley is the bin of the last fall, or the peak when there is none. Regions with a bin at or
    below the threshold are listed in `unsure` and searched afterwards.

    Peak j's end goes to endSlots[j + 1], whose slot is rewritten at every bin until the next peak fixes it; slot 0
    takes what comes before the first peak. The last region's end is left to the caller.
*/
int findPeaks (const float* m, const std::int32_t* kinds, int last, int* peaks, int* endSlots, int* unsure) noexcept
{
    int count = 0, peak = 0, lastFall = 0, quiet = 0, unsureCount = 0;
    for (int k = 1; k < last; ++k)
    {
        const std::int32_t kind = kinds[k];
        const std::int32_t isPeak = kind & 1;
        endSlots[count] = lastFall == peak ? k - 1 : lastFall;
        unsure[unsureCount] = count - 1;
        unsureCount += isPeak & quiet;
        peaks[count] = k;
        count += isPeak;
        // The selects are masks, as the compiler turns plain ones of this loop into branches.
        const std::int32_t restart = -(isPeak | ((kind >> 1) & 1)), newPeak = -isPeak;
        lastFall = (k & restart) | (lastFall & ~restart);
        peak = (k & newPeak) | (peak & ~newPeak);
        quiet = (quiet | (kind >> 2)) & ~newPeak & (count > 0 ? 1 : 0);
    }
    for (int u = 0; u < unsureCount; ++u)
    {
        const int j = unsure[u];
        endSlots[j + 1] = valleyAfter (m, peaks[j], peaks[j + 1]);
    }
    return count;
}

/** Each peak's phase and its true frequency in Hz, from its bin in this frame (re, im) and the last (lastRe, lastIm),
    gathered beforehand so that the loop vectorises. */
LUMVARA_SPECTRAL_CLONES
void peakPhases (const float* re, const float* im, const float* lastRe, const float* lastIm, const int* peaks,
                 int count, float phaseAdvance, float inverseAdvance, float binHz, float* phases, float* hz) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const auto k = (float) peaks[j];
        const float phase = atan2Fast (im[j], re[j]);
        const float d = phase - atan2Fast (lastIm[j], lastRe[j]) - k * phaseAdvance;
        phases[j] = phase;
        hz[j] = (SpectralEffect::wrapPhase (d) * inverseAdvance + k) * binHz;
    }
}

/** Where each peak lands (-1: dropped) and at what angle; a dropped region's values are kept finite and in range. */
LUMVARA_SPECTRAL_CLONES
void landings (float* targets, int count, float nyquist, float binHz, float top, float advance, int* landing) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const float target = targets[j];
        const bool lands = (target > 0.0f) & (target < nyquist);
        const float ratio = target / binHz;
        const float o = lands ? ratio : 0.0f;
        const int index = (int) roundSmall (std::min (o, top));
        targets[j] = o * advance;
        landing[j] = (index + 1) * (int) lands - 1;
    }
}

/** The region turns so that its peak continues the phase the last output had (re, im, gathered) at the new bin. */
LUMVARA_SPECTRAL_CLONES
void turnsOf (const float* angles, const float* inputPhases, const float* re, const float* im, int count,
              std::complex<float>* turns) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        float s, c;
        sinCosFast (angles[j] + (atan2Fast (im[j], re[j]) - inputPhases[j]), s, c);
        turns[j] = { c, s };
    }
}

LUMVARA_SPECTRAL_CLONES
void scaleInto (const std::complex<float>* from, float gain, std::complex<float>* to, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        to[k] = { from[k].real() * gain, from[k].imag() * gain };
}
} // namespace

SpectralRemap::SpectralRemap (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows)
    : params (engine, prefix, rows)
{
}

void SpectralRemap::onPrepare()
{
    const auto bins = (size_t) numBins;
    phaseAdvance = (float) hopSize * 6.2831855f / (float) fftSize;
    inverseAdvance = (float) fftSize / ((float) hopSize * 6.2831855f);
    for (auto& v : previousInputs)
        v.assign (bins, {});
    for (auto& v : outputs)
        v.assign (bins + 1, {});   // and a sink
    magnitudes.assign (bins, 0.0f);
    peaks.assign (bins, 0);
    regionEndSlots.assign (bins + 1, 0);
    kinds.assign (bins, 0);
    unsure.assign (bins, 0);
    landing.assign (bins, 0);
    targets.assign (bins, 0.0f);
    inputPhases.assign (bins, 0.0f);
    turns.assign (bins, {});
    for (auto& g : gathered)
        g.assign (bins, 0.0f);
}

// Zero bins read as phase 0, which is where a phase vocoder and the output phases start.
void SpectralRemap::onReset()
{
    for (auto& v : previousInputs)
        std::fill (v.begin(), v.end(), std::complex<float>());
    for (auto& v : outputs)
        std::fill (v.begin(), v.end(), std::complex<float>());
}

void SpectralRemap::processSpectrum (SpectralFrame& frame)
{
    // An inactive frame still moves the analysis on, as its input is what the next frame's phases are measured
    // from; the last output stays as it was.
    const bool active = updateMapping (frame);
    for (int c = 0; c < frame.numChannels; ++c)
    {
        auto* bins = frame.channels[(size_t) c];
        auto* previous = previousInputs[(size_t) c].data();
        if (active)
            remapChannel (bins, previous, outputs[(size_t) c].data());
        else
            std::copy (bins, bins + numBins, previous);
    }
}

void SpectralRemap::remapChannel (std::complex<float>* bins, std::complex<float>* previousInput,
                                  std::complex<float>* out) noexcept
{
    const float nyquist = (float) sampleRate * 0.5f;
    const int last = numBins - 1;
    float* m = magnitudes.data();

    const float inputEnergy = energyOf (bins, numBins);
    magnitudesOf (bins, m, numBins);
    classifyBins (m, last, kinds.data());
    const int peakCount = findPeaks (m, kinds.data(), last, peaks.data(), regionEndSlots.data(), unsure.data());
    const int* regionEnds = regionEndSlots.data() + 1;
    regionEndSlots[(size_t) peakCount] = last;

    float* gatheredRe = gathered[0].data();
    float* gatheredIm = gathered[1].data();
    float* lastRe = gathered[2].data();
    float* lastIm = gathered[3].data();
    for (int j = 0; j < peakCount; ++j)
    {
        const int k = peaks[(size_t) j];
        gatheredRe[j] = bins[k].real();
        gatheredIm[j] = bins[k].imag();
        lastRe[j] = previousInput[k].real();
        lastIm[j] = previousInput[k].imag();
    }
    peakPhases (gatheredRe, gatheredIm, lastRe, lastIm, peaks.data(), peakCount, phaseAdvance, inverseAdvance, binHz,
                inputPhases.data(), targets.data());
    std::copy (bins, bins + numBins, previousInput);

    for (int j = 0; j < peakCount; ++j)
        targets[(size_t) j] = mapFrequency (targets[(size_t) j]);
    landings (targets.data(), peakCount, nyquist, binHz, (float) last, phaseAdvance, landing.data());
    for (int j = 0; j < peakCount; ++j)
    {
        const auto& at = out[std::max (landing[(size_t) j], 0)];
        gatheredRe[j] = at.real();
        gatheredIm[j] = at.imag();
    }
    turnsOf (targets.data(), inputPhases.data(), gatheredRe, gatheredIm, peakCount, turns.data());

    // Each bin is added where its region lands, bin by bin rather than region by region: regions are a few bins
    // long, and loops of such varying length cost a mispredicted exit each. A bin that lands outside the spectrum,
    // or whose region is dropped, goes to a sink past the top bin. Every output bin still takes its contributions
    // in the order of their regions.
    std::int32_t* starts = kinds.data();   // kinds are done with: now 1 where a region other than the first starts
    std::fill (starts, starts + numBins, 0);
    for (int j = 1; j < peakCount; ++j)
        starts[regionEnds[j - 1] + 1] = 1;
    int* shifts = unsure.data();
    for (int j = 0; j < peakCount; ++j)
        shifts[j] = landing[(size_t) j] < 0 ? 4 * numBins : landing[(size_t) j] - peaks[(size_t) j];

    const int sink = numBins;
    std::fill (out, out + numBins + 1, std::complex<float>());
    if (peakCount > 0)
        for (int l = 0, r = 0; l <= last; ++l)
        {
            r += starts[l];
            const int d = l + shifts[r];
            const int to = (unsigned) d <= (unsigned) last ? d : sink;
            const float c = turns[(size_t) r].real(), s = turns[(size_t) r].imag();
            const float re = bins[l].real(), im = bins[l].imag();
            out[to] += std::complex<float> (re * c - im * s, re * s + im * c);
        }

    const float outputEnergy = energyOf (out, numBins);
    // Regions piled onto the same bins may add up; the frame only ever keeps or loses level.
    const float gain = outputEnergy > inputEnergy && outputEnergy > 0.0f ? std::sqrt (inputEnergy / outputEnergy) : 1.0f;
    scaleInto (out, gain, bins, numBins);
}
} // namespace lumvar
