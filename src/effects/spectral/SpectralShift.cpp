#include "effects/spectral/SpectralShift.h"

namespace lumvar
{
namespace
{
const char* const word = "Shift";

const SpectralEffect::FloatRow rows[] = {
    // id           label        range                                                default
    { "scale",     "Scale",     params::centredRange (0.25f, 4.0f, 0.0001f, 1.0f),  1.0f },
    { "translate", "Translate", params::range (-5000.0f, 5000.0f, 0.1f),            0.0f },
};
} // namespace

void SpectralShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
