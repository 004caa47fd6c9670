#include "effects/spectral/SpectralSpread.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Spread";

enum class P { amount, enabled, count };

const Row rows[] = {
    //      id         label     range                         default
    number ("amount",  "Amount", range (0.0f, 1.0f, 0.001f),  0.5f),
    toggle ("enabled", "On",     true),
};
static_assert (std::size (rows) == (size_t) P::count);

/** Every window's RMS and every bin's own magnitude, from the bins as they arrived: a pass without branches. A bin
    whose window is empty keeps its value and is marked with a negative target. */
void windowLevels (const std::complex<float>* bins, const double* cumulativeEnergy, int numBins, float r,
                   float* targets, float* magnitudes) noexcept
{
    runKernel ([&, bins, cumulativeEnergy, numBins, r, targets, magnitudes] () {
        for (int i = 1; i < numBins; ++i)
        {
            const int w = (int) roundSmall ((float) i * r);
            const int lo = std::max (i - w, 0);
            const int hi = std::min (i + w, numBins - 1);
            const double mean = std::max (cumulativeEnergy[hi + 1] - cumulativeEnergy[lo], 0.0) / (double) (hi - lo + 1);
            targets[i] = w == 0 ? -1.0f : (float) std::sqrt (mean);
            magnitudes[i] = std::sqrt (std::norm (bins[i]));
        }
    });
}

/** Brings every bin near its window's level to that level, in a pass without branches, and lists in order the bins
    far below it, which are refilled at random phase; returns how many. */
int scaleToLevels (std::complex<float>* bins, const float* targets, const float* magnitudes, int numBins,
                   int* refill) noexcept
{
    return runKernel ([&, bins, targets, magnitudes, numBins, refill] () {
        for (int i = 1; i < numBins; ++i)
        {
            const float target = targets[i], m = magnitudes[i];
            const bool scaled = ! (target < 0.0f) & (m >= target * 0.5f);
            const float re = bins[i].real(), im = bins[i].imag(), factor = target / m;
            const float movedRe = m > 0.0f ? re * factor : 0.0f, movedIm = m > 0.0f ? im * factor : 0.0f;
            bins[i] = { scaled ? movedRe : re, scaled ? movedIm : im };
        }
        int count = 0;
        for (int i = 1; i < numBins; ++i)
        {
            refill[count] = i;
            count += (int) (! (targets[i] < 0.0f) & ! (magnitudes[i] >= targets[i] * 0.5f));
        }
        return count;
    });
}
} // namespace

void SpectralSpread::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralSpread::SpectralSpread (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralSpread::~SpectralSpread() = default;

void SpectralSpread::onPrepare()
{
    cumulativeEnergy.assign ((size_t) numBins + 1, 0.0);
    targets.assign ((size_t) numBins, 0.0f);
    magnitudes.assign ((size_t) numBins, 0.0f);
    refill.assign ((size_t) numBins, 0);
}

void SpectralSpread::processSpectrum (SpectralFrame& frame)
{
    const float a = juce::jlimit (0.0f, 1.0f, params.value (P::amount));
    if (a <= 0.0f)
        return;
    const float r = a * 0.3f;   // the window's half-width as a share of the bin index

    for (int c = 0; c < frame.numChannels; ++c)
    {
        auto* bins = frame.channels[(size_t) c];

        // Running sums of the bins as they arrive, so that every window's mean is one subtraction.
        cumulativeEnergy[0] = 0.0;
        for (int k = 0; k < numBins; ++k)
            cumulativeEnergy[(size_t) k + 1] = cumulativeEnergy[(size_t) k] + (double) std::norm (bins[k]);

        windowLevels (bins, cumulativeEnergy.data(), numBins, r, targets.data(), magnitudes.data());
        const int refills = scaleToLevels (bins, targets.data(), magnitudes.data(), numBins, refill.data());

        // The random phases in bin order, as the generator's sequence is shared.
        for (int j = 0; j < refills; ++j)
        {
            const int i = refill[(size_t) j];
            const float target = targets[(size_t) i];
            float sine, cosine;
            sinCosFast (nextRandom() * 6.2831855f, sine, cosine);
            bins[i] = { 2.0f * target * cosine, 2.0f * target * sine };
        }
    }
}
} // namespace lumvar
