#include "effects/spectral/SpectralRemap.h"

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace lumvar
{
namespace
{
/** Sum of squared magnitudes in four interleaved partial sums: no single chain of dependent additions. */
float energyOf (const std::complex<float>* bins, int count) noexcept
{
    return runKernel ([&, bins, count] () {
        float sums[4] {};
        int k = 0;
        for (; k + 4 <= count; k += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += bins[k + j].real() * bins[k + j].real() + bins[k + j].imag() * bins[k + j].imag();
        for (; k < count; ++k)
            sums[0] += bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag();
        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    });
}

void magnitudesOf (const std::complex<float>* bins, float* magnitudes, int count) noexcept
{
    runKernel ([&, bins, magnitudes, count] () {
        for (int k = 0; k < count; ++k)
            magnitudes[k] = std::sqrt (bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag());
    });
}

/** Bit k of each set of words, for bins 1 to last - 1: peaks (a plateau counts once, at its left end); peaks and bins
    lower than the one before; bins at or below the peak threshold (or not a number). m[-1] to m[-4] and the four
    values past m[numBins - 1] must be readable. */
struct BinMasks
{
    std::uint64_t* peaks;
    std::uint64_t* fallsOrPeaks;
    std::uint64_t* quiet;
};

void classifyBins (const float* m, int numBins, int last, const BinMasks& masks, int words) noexcept
{
    std::fill (masks.peaks, masks.peaks + words, 0);
    std::fill (masks.fallsOrPeaks, masks.fallsOrPeaks + words, 0);
    std::fill (masks.quiet, masks.quiet + words, 0);
    for (int k0 = 0; k0 < numBins; k0 += 4)
    {
        std::uint64_t peak = 0, fall = 0, quiet = 0;
#if defined(__SSE2__)
        const __m128 v = _mm_loadu_ps (m + k0), before = _mm_loadu_ps (m + k0 - 1), after = _mm_loadu_ps (m + k0 + 1);
        const __m128 audible = _mm_cmpgt_ps (v, _mm_set1_ps (1.0e-9f));
        const __m128 isPeak = _mm_and_ps (_mm_and_ps (audible, _mm_cmpgt_ps (v, before)), _mm_cmpge_ps (v, after));
        peak = (std::uint64_t) _mm_movemask_ps (isPeak);
        fall = (std::uint64_t) _mm_movemask_ps (_mm_or_ps (isPeak, _mm_cmplt_ps (v, before)));
        quiet = (std::uint64_t) (_mm_movemask_ps (audible) ^ 15);
#else
        for (int i = 0; i < 4; ++i)
        {
            const float v = m[k0 + i];
            const bool audible = v > 1.0e-9f;
            const bool isPeak = audible && v > m[k0 + i - 1] && v >= m[k0 + i + 1];
            peak |= (std::uint64_t) isPeak << i;
            fall |= (std::uint64_t) (isPeak || v < m[k0 + i - 1]) << i;
            quiet |= (std::uint64_t) ! audible << i;
        }
#endif
        const int w = k0 >> 6, shift = k0 & 63;
        masks.peaks[w] |= peak << shift;
        masks.fallsOrPeaks[w] |= fall << shift;
        masks.quiet[w] |= quiet << shift;
    }
    // Only bins 1 to last - 1 count.
    for (auto* bits : { masks.peaks, masks.fallsOrPeaks, masks.quiet })
    {
        bits[0] &= ~std::uint64_t { 1 };
        bits[last >> 6] &= (std::uint64_t { 1 } << (last & 63)) - 1;
        std::fill (bits + (last >> 6) + 1, bits + words, 0);
    }
}

/** The highest set bit below bit q; there must be one. */
int highestBelow (const std::uint64_t* bits, int q) noexcept
{
    int w = q >> 6;
    std::uint64_t b = bits[w] & ((std::uint64_t { 1 } << (q & 63)) - 1);
    while (b == 0)
        b = bits[--w];
    return w * 64 + 63 - std::countl_zero (b);
}

/** Whether any bit from a to b (inclusive) is set. */
bool anyBetween (const std::uint64_t* bits, int a, int b) noexcept
{
    if (a > b)
        return false;
    const int wa = a >> 6, wb = b >> 6;
    const std::uint64_t low = ~std::uint64_t { 0 } << (a & 63), high = ~std::uint64_t { 0 } >> (63 - (b & 63));
    if (wa == wb)
        return (bits[wa] & low & high) != 0;
    if ((bits[wa] & low) != 0 || (bits[wb] & high) != 0)
        return true;
    for (int w = wa + 1; w < wb; ++w)
        if (bits[w] != 0)
            return true;
    return false;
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
    The peaks, from their bits, and the ends of their regions (peak j's in ends[j]; the last one's is left to the
    caller). Between two peaks whose bins in between are all above the threshold, the magnitude falls (or stays)
    and then rises strictly up to the next peak, as any bin where it rose and did not rise further would be a peak
    itself; so the valley is the bin of the last fall, or the peak when there is none. Regions with a quiet bin are
    searched bin by bin.
*/
int findPeaks (const float* m, const BinMasks& masks, int words, int* peaks, int* ends) noexcept
{
    int count = 0;
    for (int w = 0; w < words; ++w)
        for (std::uint64_t b = masks.peaks[w]; b != 0; b &= b - 1)
            peaks[count++] = w * 64 + std::countr_zero (b);
    for (int j = 0; j + 1 < count; ++j)
    {
        const int p = peaks[j], q = peaks[j + 1];
        const int fall = highestBelow (masks.fallsOrPeaks, q);
        ends[j] = anyBetween (masks.quiet, p + 1, q - 1) ? valleyAfter (m, p, q) : fall == p ? q - 1 : fall;
    }
    return count;
}

/** Each peak's phase and its true frequency in Hz, from its bin in this frame (re, im) and the last (lastRe, lastIm),
    gathered beforehand so that the loop vectorises. */
void peakPhases (const float* re, const float* im, const float* lastRe, const float* lastIm, const int* peaks,
                 int count, float phaseAdvance, float inverseAdvance, float binHz, float* phases, float* hz) noexcept
{
    runKernel ([&, re, im, lastRe, lastIm, peaks, count, phaseAdvance, inverseAdvance, binHz, phases, hz] () {
        for (int j = 0; j < count; ++j)
        {
            const auto k = (float) peaks[j];
            const float phase = atan2Fast (im[j], re[j]);
            const float d = phase - atan2Fast (lastIm[j], lastRe[j]) - k * phaseAdvance;
            phases[j] = phase;
            hz[j] = (SpectralEffect::wrapPhase (d) * inverseAdvance + k) * binHz;
        }
    });
}

/** Where each peak lands (-1: dropped, also at bin 0) and at what angle; a dropped region's values are kept finite
    and in range. */
void landings (float* targets, int count, float nyquist, float binHz, float top, float advance, int* landing) noexcept
{
    runKernel ([&, targets, count, nyquist, binHz, top, advance, landing] () {
        for (int j = 0; j < count; ++j)
        {
            const float target = targets[j];
            const bool lands = (target > 0.0f) & (target < nyquist);
            const float ratio = target / binHz;
            const float o = lands ? ratio : 0.0f;
            const int index = (int) roundSmall (std::min (o, top));
            targets[j] = o * advance;
            // A peak moved to within half a bin of 0 Hz would come out as DC: it is dropped with those past Nyquist.
            landing[j] = (index + 1) * (int) (lands & (index >= 1)) - 1;
        }
    });
}

/** The region turns so that its peak continues the phase the last output had (re, im, gathered) at the new bin. */
void turnsOf (const float* angles, const float* inputPhases, const float* re, const float* im, int count,
              std::complex<float>* turns) noexcept
{
    runKernel ([&, angles, inputPhases, re, im, count, turns] () {
        for (int j = 0; j < count; ++j)
        {
            float s, c;
            sinCosFast (angles[j] + (atan2Fast (im[j], re[j]) - inputPhases[j]), s, c);
            turns[j] = { c, s };
        }
    });
}

void scaleInto (const std::complex<float>* from, float gain, std::complex<float>* to, int count) noexcept
{
    runKernel ([&, from, gain, to, count] () {
        for (int k = 0; k < count; ++k)
            to[k] = { from[k].real() * gain, from[k].imag() * gain };
    });
}
} // namespace

SpectralRemap::SpectralRemap (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows)
    : params (engine, prefix, rows)
{
}

void SpectralRemap::mapFrequencies (float* hz, int count) const noexcept
{
    for (int j = 0; j < count; ++j)
        hz[j] = mapFrequency (hz[j]);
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
    magnitudes.assign (bins + 8, 0.0f);
    peaks.assign (bins, 0);
    regionEnds.assign (bins, 0);
    maskWords.assign (3 * (bins / 64 + 1), 0);
    starts.assign (bins, 0);
    shifts.assign (bins, 0);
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
    float* m = magnitudes.data() + 4;   // with four zeros on either side for the masks' neighbour reads

    const float inputEnergy = energyOf (bins, numBins);
    magnitudesOf (bins, m, numBins);
    const int words = (int) maskWords.size() / 3;
    const BinMasks masks { maskWords.data(), maskWords.data() + words, maskWords.data() + 2 * words };
    classifyBins (m, numBins, last, masks, words);
    int* ends = regionEnds.data();
    const int peakCount = findPeaks (m, masks, words, peaks.data(), ends);
    if (peakCount > 0)
        ends[peakCount - 1] = last;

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

    mapFrequencies (targets.data(), peakCount);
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
    std::fill (starts.begin(), starts.end(), 0);
    for (int j = 1; j < peakCount; ++j)
        starts[(size_t) ends[j - 1] + 1] = 1;
    for (int j = 0; j < peakCount; ++j)
        shifts[(size_t) j] = landing[(size_t) j] < 0 ? 4 * numBins : landing[(size_t) j] - peaks[(size_t) j];

    const int sink = numBins;
    std::fill (out, out + numBins + 1, std::complex<float>());
    if (peakCount > 0)
        for (int l = 0, r = 0; l <= last; ++l)
        {
            r += starts[(size_t) l];
            const int d = l + shifts[(size_t) r];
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
