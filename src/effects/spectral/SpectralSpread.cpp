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

        // Every window's RMS and every bin's own magnitude, from the bins as they arrived: a pass without branches.
        // A bin whose window is empty keeps its value and is marked with a negative target.
        for (int i = 1; i < numBins; ++i)
        {
            const int w = (int) roundSmall ((float) i * r);
            const int lo = std::max (i - w, 0);
            const int hi = std::min (i + w, numBins - 1);
            const double mean = std::max (cumulativeEnergy[(size_t) hi + 1] - cumulativeEnergy[(size_t) lo], 0.0)
                                / (double) (hi - lo + 1);
            targets[(size_t) i] = w == 0 ? -1.0f : (float) std::sqrt (mean);
            magnitudes[(size_t) i] = std::sqrt (std::norm (bins[i]));
        }

        for (int i = 1; i < numBins; ++i)
        {
            const float target = targets[(size_t) i];
            const float m = magnitudes[(size_t) i];
            if (target < 0.0f)
                continue;
            if (m >= target * 0.5f)
                bins[i] = m > 0.0f ? bins[i] * (target / m) : std::complex<float>();
            else
            {
                float sine, cosine;
                sinCosFast (nextRandom() * 6.2831855f, sine, cosine);
                bins[i] = { 2.0f * target * cosine, 2.0f * target * sine };
            }
        }
    }
}
} // namespace lumvar
