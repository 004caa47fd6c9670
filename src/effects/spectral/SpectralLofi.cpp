#include "effects/spectral/SpectralLofi.h"

namespace lumvar
{
namespace
{
const char* const word = "Lofi";

const SpectralEffect::FloatRow rows[] = {
    // id            label         range                                  default
    { "factor",     "Factor",     params::range (0.0f, 0.99f, 0.001f),  0.6f },
    { "randomness", "Randomness", params::range (0.0f, 1.0f, 0.001f),   0.2f },
    { "speed",      "Speed",      params::range (0.0f, 1.0f, 0.001f),   0.5f },
};
} // namespace

void SpectralLofi::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
