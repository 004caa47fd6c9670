/*
 * Zeroes the bins outside a band and leaves those inside untouched, with the band's edges worked
 * out anew from centre and width in every frame.
 */
#include "effects/spectral/SpectralBandpass.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Bandpass";

enum class P { center, width, enabled, count };

const Row rows[] = {
    //      id         label     range                                              default
    number ("center",  "Center", SpectralEffect::centredFrequencyRange (1000.0f),   1000.0f),
    number ("width",   "Width",  range (0.1f, 10.0f, 0.001f, 0.5f),                 2.0f),
    toggle ("enabled", "On",     true),
};
// Values are looked up by position, so P and the table must keep the same order; this checks only
// their length.
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralBandpass::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralBandpass::SpectralBandpass (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralBandpass::~SpectralBandpass() = default;

SpectralBandpass::Edges SpectralBandpass::bandEdges (float centre, float width) noexcept
{
    // Half the width goes to each side: 2 octaves about 1000 Hz give h = 2 and a band of 500 to
    // 2000 Hz.
    const float h = std::exp2 (std::max (width, 0.0f) * 0.5f);
    const float c = std::max (centre, 1.0f);
    return { c / h, c * h };
}

void SpectralBandpass::processSpectrum (SpectralFrame& frame)
{
    const auto edges = bandEdges (params.value (P::center), params.value (P::width));
    for (int i = 0; i < numBins; ++i)
    {
        const float f = (float) i * binHz;
        // A bin exactly on an edge stays. Bin 0 lies at 0 Hz, below the lower edge, and goes.
        if (f < edges.low || f > edges.high)
            for (int c = 0; c < frame.numChannels; ++c)
                frame.channels[(size_t) c][i] = {};
    }
}
} // namespace lumvar
