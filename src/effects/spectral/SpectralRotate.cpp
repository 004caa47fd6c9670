#include "effects/spectral/SpectralRotate.h"

namespace lumvar
{
namespace
{
const char* const word = "Rotate";

const SpectralEffect::FloatRow rows[] = {
    // id        label     range                                     default
    { "rotate", "Amount", params::range (-10000.0f, 10000.0f, 0.1f), 0.0f },
};
} // namespace

void SpectralRotate::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
