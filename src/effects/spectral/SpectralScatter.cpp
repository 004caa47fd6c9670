/*
 * Gives each bin a random delay factor and redraws some of them by chance. updateFrame turns the
 * speed setting into a redraw probability, which binDelayFactors applies to the stored factors
 * before copying them out for the delay.
 */
#include "effects/spectral/SpectralScatter.h"

#include "effects/SlotDisplay.h"

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Scatter";

enum class P { time, feedback, speed, enabled, count };

const Row rows[] = {
    //      id       label    range                         default
    SpectralDelay::timeRow(),
    SpectralDelay::feedbackRow(),
    number ("speed", "Speed", range (0.0f, 1.0f, 0.001f),  0.2f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralScatter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralScatter::SpectralScatter (ModulationEngine& engine, juce::String prefix)
    : SpectralDelay (engine, prefix, rows, (int) P::time, (int) P::feedback),
      indicator (slotDisplayValue (engine, prefix, 0))
{
}

SpectralScatter::~SpectralScatter() = default;

void SpectralScatter::onPrepare()
{
    SpectralDelay::onPrepare();
    binFactor.resize ((size_t) numBins);
}

void SpectralScatter::onReset()
{
    SpectralDelay::onReset();
    // Drawn from the freshly seeded generator, so that a reset instance plays the pattern a new one does.
    for (auto& f : binFactor)
        f = nextRandom();
}

void SpectralScatter::updateFrame (SpectralFrame&) noexcept
{
    const float s = juce::jlimit (0.0f, 1.0f, params.value (P::speed));
    // Squaring gives fine control at slow speeds: 0.2 gives 0.01, about one bin in a hundred per
    // call, and 1 gives 0.25.
    redrawProbability = s * 0.25f * s;
    advanceBlockCounter (indicator, 4096.0f);
}

void SpectralScatter::binDelayFactors (float* factors) noexcept
{
    for (size_t k = 0; k < binFactor.size(); ++k)
    {
        // At speed zero the first test fails, so no random number is used up and the pattern stays
        // until a reset.
        if (redrawProbability > 0.0f && redrawProbability > nextRandom())
            binFactor[k] = nextRandom();
        // The caller's array needs room for numBins values.
        factors[k] = binFactor[k];
    }
}
} // namespace lumvar
