#include "effects/spectral/SpectralTwist.h"

#include "dsp/FastMath.h"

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

/** (hz / centre)^exponent x centre through log2Fast and exp2Fast: within 4e-6 relative of the float pow form (under
    0.01 cent) over the audible range at every setting; 1 Hz or less, or not a number, drops the partial. Vector and
    scalar forms give the same bits, so a frame's batch and a single call agree. */
inline float twisted (float hz, float inverseCentre, float centre, float exponent) noexcept
{
    const float moved = exp2Fast (exponent * log2Fast (std::max (hz, 1.0f) * inverseCentre)) * centre;
    return hz > 1.0f ? moved : -1.0f;
}

void twistAll (float* hz, int count, float inverseCentre, float centre, float exponent) noexcept
{
    runKernel ([&, hz, count, inverseCentre, centre, exponent] () {
        for (int j = 0; j < count; ++j)
            hz[j] = twisted (hz[j], inverseCentre, centre, exponent);
    });
}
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
    inverseCentre = 1.0f / centre;
    const float a = juce::jlimit (-1.0f, 1.0f, params.value (P::amount));
    exponent = std::exp2 (a);
    return std::abs (a) > 0.0001f;
}

float SpectralTwist::twistedFrequency (float hz, float inverseCentre, float centre, float exponent) noexcept
{
    return twisted (hz, inverseCentre, centre, exponent);
}

float SpectralTwist::mapFrequency (float hz) const noexcept
{
    return twisted (hz, inverseCentre, centre, exponent);
}

void SpectralTwist::mapFrequencies (float* hz, int count) const noexcept
{
    twistAll (hz, count, inverseCentre, centre, exponent);
}
} // namespace lumvar
