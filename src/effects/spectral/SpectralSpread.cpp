#include "effects/spectral/SpectralSpread.h"

namespace lumvar
{
namespace
{
const char* const word = "Spread";

const params::Row rows[] = {
    // id        label     range                                 default
    params::number ("amount", "Amount", params::range (0.0f, 1.0f, 0.001f),  0.5f),
};
} // namespace

void SpectralSpread::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
