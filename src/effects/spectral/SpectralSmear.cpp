#include "effects/spectral/SpectralSmear.h"

namespace lumvar
{
namespace
{
const char* const word = "Smear";

const params::Row rows[] = {
    // id      label   range                                              default
    params::number ("time", "Time", params::centredRange (0.01f, 8.0f, 0.001f, 0.5f),  0.5f),
};
} // namespace

void SpectralSmear::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
