#include "effects/spectral/SpectralShift.h"

namespace lumvar
{
namespace
{
const char* const word = "Shift";

const params::Row rows[] = {
    // id           label        range                                                default
    params::number ("scale",     "Scale",     params::centredRange (0.25f, 4.0f, 0.0001f, 1.0f),  1.0f),
    params::number ("translate", "Translate", params::range (-5000.0f, 5000.0f, 0.1f),            0.0f),
};
} // namespace

void SpectralShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
