#include "effects/spectral/SpectralStretch.h"

namespace lumvar
{
namespace
{
const char* const word = "Stretch";

const params::Row rows[] = {
    // id         label           range                                             default
    params::number ("stretch", "Amount",       params::centredRange (1.0f, 32.0f, 0.001f, 4.0f), 4.0f),
    params::number ("random",  "Random Phase", params::range (0.0f, 1.0f, 0.001f),               0.0f),
};
} // namespace

void SpectralStretch::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
