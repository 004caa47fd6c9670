/*
 * Scales partial frequencies and then offsets them in hertz. updateMapping stores both settings,
 * and mapFrequency applies them to one frequency at a time.
 */
#include "effects/spectral/SpectralShift.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Shift";

enum class P { scale, translate, enabled, count };

const Row rows[] = {
    //      id           label        range                                         default
    number ("scale",     "Scale",     centredRange (0.25f, 4.0f, 0.0001f, 1.0f),    1.0f),
    number ("translate", "Translate", range (-5000.0f, 5000.0f, 0.1f),              0.0f),
    toggle ("enabled",   "On",        true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralShift::SpectralShift (ModulationEngine& engine, juce::String prefix) : SpectralRemap (engine, prefix, rows) {}

SpectralShift::~SpectralShift() = default;

bool SpectralShift::updateMapping (SpectralFrame&) noexcept
{
    scale = juce::jlimit (0.25f, 4.0f, params.value (P::scale));
    translate = params.value (P::translate);
    // Either setting alone is enough to count as a change; the tolerances absorb rounding around
    // the neutral values 1 and 0.
    return std::abs (scale - 1.0f) > 0.0001f || std::abs (translate) > 0.05f;
}

// The offset is added after scaling, so it is not scaled itself: 440 Hz at scale 2 and translate
// 100 goes to 980.
float SpectralShift::mapFrequency (float hz) const noexcept { return hz * scale + translate; }
} // namespace lumvar
