#include "effects/spectral/SpectralSpread.h"

namespace lumvar
{
namespace
{
const char* const word = "Spread";

const SpectralEffect::FloatRow rows[] = {
    // id        label     range                                 default
    { "amount", "Amount", params::range (0.0f, 1.0f, 0.001f),  0.5f },
};
} // namespace

void SpectralSpread::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
