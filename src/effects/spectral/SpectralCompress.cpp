#include "effects/spectral/SpectralCompress.h"

namespace lumvar
{
namespace
{
const char* const word = "Spectral Comp";

const SpectralEffect::FloatRow rows[] = {
    // id           label        range                                         default
    { "threshold", "Threshold", params::range (-80.0f, 0.0f, 0.01f),          -30.0f },
    { "ratio",     "Ratio",     params::range (1.0f, 20.0f, 0.01f, 0.4f),       4.0f },
    { "attack",    "Attack",    params::range (1.0f, 500.0f, 0.1f, 0.4f),      10.0f },
    { "release",   "Release",   params::range (10.0f, 2000.0f, 0.1f, 0.4f),   150.0f },
    { "makeup",    "Makeup",    params::range (0.0f, 24.0f, 0.01f),             0.0f },
};
} // namespace

void SpectralCompress::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
