#include "effects/spectral/SpectralCompress.h"

namespace lumvar
{
namespace
{
const char* const word = "Spectral Comp";

const params::Row rows[] = {
    // id           label        range                                         default
    params::number ("threshold", "Threshold", params::range (-80.0f, 0.0f, 0.01f),          -30.0f),
    params::number ("ratio",     "Ratio",     params::range (1.0f, 20.0f, 0.01f, 0.4f),       4.0f),
    params::number ("attack",    "Attack",    params::range (1.0f, 500.0f, 0.1f, 0.4f),      10.0f),
    params::number ("release",   "Release",   params::range (10.0f, 2000.0f, 0.1f, 0.4f),   150.0f),
    params::number ("makeup",    "Makeup",    params::range (0.0f, 24.0f, 0.01f),             0.0f),
};
} // namespace

void SpectralCompress::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
