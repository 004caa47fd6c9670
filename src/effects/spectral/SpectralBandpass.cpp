#include "effects/spectral/SpectralBandpass.h"

namespace lumvar
{
namespace
{
const char* const word = "Bandpass";

const params::Row rows[] = {
    // id        label     range                                              default
    params::number ("center", "Center", SpectralEffect::centredFrequencyRange (1000.0f),  1000.0f),
    params::number ("width",  "Width",  params::range (0.1f, 10.0f, 0.001f, 0.5f),        2.0f),
};
} // namespace

void SpectralBandpass::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
