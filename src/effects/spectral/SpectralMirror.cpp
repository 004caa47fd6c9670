#include "effects/spectral/SpectralMirror.h"

namespace lumvar
{
namespace
{
const char* const word = "Mirror";

const params::Row rows[] = {
    // id       label    range                                              default
    params::number ("pivot", "Pivot", SpectralEffect::centredFrequencyRange (1000.0f),  1000.0f),
};
} // namespace

void SpectralMirror::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
