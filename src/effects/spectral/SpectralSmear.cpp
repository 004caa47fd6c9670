#include "effects/spectral/SpectralSmear.h"

namespace lumvar
{
namespace
{
const char* const word = "Smear";

const SpectralEffect::FloatRow rows[] = {
    // id      label   range                                              default
    { "time", "Time", params::centredRange (0.01f, 8.0f, 0.001f, 0.5f),  0.5f },
};
} // namespace

void SpectralSmear::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
