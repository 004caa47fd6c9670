#include "effects/spectral/SpectralTwist.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Twist";

enum class P { center, amount, enabled, count };

const Row rows[] = {
    //      id         label     range                                               default
    number ("center",  "Center", SpectralEffect::centredFrequencyRange (1000.0f),    1000.0f),
    number ("amount",  "Amount", range (-1.0f, 1.0f, 0.001f),                        0.0f),
    toggle ("enabled", "On",     true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralTwist::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralTwist::SpectralTwist (ModulationEngine& engine, juce::String prefix) : SpectralRemap (engine, prefix, rows) {}

SpectralTwist::~SpectralTwist() = default;

bool SpectralTwist::updateMapping (SpectralFrame&) noexcept
{
    centre = juce::jlimit (20.0f, 20000.0f, params.value (P::center));
    const float a = juce::jlimit (-1.0f, 1.0f, params.value (P::amount));
    exponent = std::exp2 (a);
    return std::abs (a) > 0.0001f;
}

float SpectralTwist::mapFrequency (float hz) const noexcept
{
    return hz <= 1.0f ? -1.0f : std::pow (hz / centre, exponent) * centre;
}
} // namespace lumvar
