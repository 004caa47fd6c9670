#include "effects/spectral/SpectralMirror.h"

namespace lumvar
{
namespace
{
const char* const word = "Mirror";

const SpectralEffect::FloatRow rows[] = {
    // id       label    range                                              default
    { "pivot", "Pivot", SpectralEffect::centredFrequencyRange (1000.0f),  1000.0f },
};
} // namespace

void SpectralMirror::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
