#include "effects/spectral/SpectralReverb.h"

namespace lumvar
{
namespace
{
const char* const word = "Spectral Reverb";

const SpectralEffect::FloatRow rows[] = {
    // id         label      range                                                default
    { "decay",   "Decay",   params::centredRange (0.1f, 20.0f, 0.001f, 3.0f),   3.0f },
    { "damping", "Damping", params::range (0.0f, 1.0f, 0.001f),                 0.3f },
};
} // namespace

void SpectralReverb::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralEffect::addFloats (layout, prefix, word, rows);
    params::addSwitch (layout, prefix + "freeze", juce::String (word) + " Freeze", false);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
