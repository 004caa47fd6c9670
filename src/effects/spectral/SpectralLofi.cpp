#include "effects/spectral/SpectralLofi.h"

namespace lumvar
{
namespace
{
const char* const word = "Lofi";

const params::Row rows[] = {
    // id            label         range                                  default
    params::number ("factor",     "Factor",     params::range (0.0f, 0.99f, 0.001f),  0.6f),
    params::number ("randomness", "Randomness", params::range (0.0f, 1.0f, 0.001f),   0.2f),
    params::number ("speed",      "Speed",      params::range (0.0f, 1.0f, 0.001f),   0.5f),
};
} // namespace

void SpectralLofi::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
