#include "effects/spectral/SpectralRotate.h"

namespace lumvar
{
namespace
{
const char* const word = "Rotate";

const params::Row rows[] = {
    // id        label     range                                     default
    params::number ("rotate", "Amount", params::range (-10000.0f, 10000.0f, 0.1f), 0.0f),
};
} // namespace

void SpectralRotate::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
