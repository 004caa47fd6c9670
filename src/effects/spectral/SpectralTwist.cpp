#include "effects/spectral/SpectralTwist.h"

namespace lumvar
{
namespace
{
const char* const word = "Twist";

const SpectralEffect::FloatRow rows[] = {
    // id        label     range                                              default
    { "center", "Center", SpectralEffect::centredFrequencyRange (1000.0f),  1000.0f },
    { "amount", "Amount", params::range (-1.0f, 1.0f, 0.001f),              0.0f },
};
} // namespace

void SpectralTwist::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
