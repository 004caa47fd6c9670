/*
 * Moves partials by a fixed number of hertz, wrapping at zero and Nyquist. updateMapping stores
 * the amount that mapFrequency then reads.
 */
#include "effects/spectral/SpectralRotate.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Rotate";

enum class P { rotate, enabled, count };

const Row rows[] = {
    //      id         label     range                                  default
    number ("rotate",  "Amount", range (-10000.0f, 10000.0f, 0.1f),     0.0f),
    toggle ("enabled", "On",     true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralRotate::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralRotate::SpectralRotate (ModulationEngine& engine, juce::String prefix) : SpectralRemap (engine, prefix, rows) {}

SpectralRotate::~SpectralRotate() = default;

bool SpectralRotate::updateMapping (SpectralFrame&) noexcept
{
    rotate = params.value (P::rotate);
    // The limit is half the parameter's 0.1 step, so the smallest nonzero step already counts as a
    // change.
    return std::abs (rotate) > 0.05f;
}

float SpectralRotate::mapFrequency (float hz) const noexcept
{
    const float h = (float) sampleRate * 0.5f;
    const float r = std::fmod (hz + rotate, h);
    // fmod keeps the sign of its input: at 48 kHz, 100 Hz rotated by -300 gives -200, which wraps
    // to 23800.
    return r < 0.0f ? r + h : r;
}
} // namespace lumvar
