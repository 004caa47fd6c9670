#include "effects/spectral/SpectralBandpass.h"

namespace lumvar
{
namespace
{
const char* const word = "Bandpass";

const SpectralEffect::FloatRow rows[] = {
    // id        label     range                                              default
    { "center", "Center", SpectralEffect::centredFrequencyRange (1000.0f),  1000.0f },
    { "width",  "Width",  params::range (0.1f, 10.0f, 0.001f, 0.5f),        2.0f },
};
} // namespace

void SpectralBandpass::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
