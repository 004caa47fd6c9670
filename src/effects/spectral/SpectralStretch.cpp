#include "effects/spectral/SpectralStretch.h"

namespace lumvar
{
namespace
{
const char* const word = "Stretch";

const SpectralEffect::FloatRow rows[] = {
    // id         label           range                                             default
    { "stretch", "Amount",       params::centredRange (1.0f, 32.0f, 0.001f, 4.0f), 4.0f },
    { "random",  "Random Phase", params::range (0.0f, 1.0f, 0.001f),               0.0f },
};
} // namespace

void SpectralStretch::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
