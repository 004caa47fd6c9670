/*
 * Maps frequencies about a pivot, so that the product of a frequency and its image is the pivot
 * squared. updateMapping stores that square and mapFrequency divides by it, so the mapping must be
 * updated before it is used.
 */
#include "effects/spectral/SpectralMirror.h"

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Mirror";

enum class P { pivot, enabled, count };

const Row rows[] = {
    //      id         label    range                                               default
    number ("pivot",   "Pivot", SpectralEffect::centredFrequencyRange (1000.0f),    1000.0f),
    toggle ("enabled", "On",    true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralMirror::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralMirror::SpectralMirror (ModulationEngine& engine, juce::String prefix) : SpectralRemap (engine, prefix, rows) {}

SpectralMirror::~SpectralMirror() = default;

bool SpectralMirror::updateMapping (SpectralFrame&) noexcept
{
    const float p = juce::jlimit (20.0f, 20000.0f, params.value (P::pivot));
    pivotSquared = p * p;
    return true;
}

// With the pivot at 1000 Hz, 500 Hz goes to 2000 Hz. At 1 Hz or below the result is negative,
// which keeps the division away from zero.
float SpectralMirror::mapFrequency (float hz) const noexcept { return hz > 1.0f ? pivotSquared / hz : -1.0f; }
} // namespace lumvar
