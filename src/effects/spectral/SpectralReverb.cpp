#include "effects/spectral/SpectralReverb.h"

namespace lumvar
{
namespace
{
const char* const word = "Spectral Reverb";

const params::Row rows[] = {
    // id         label      range                                                default
    params::number ("decay",   "Decay",   params::centredRange (0.1f, 20.0f, 0.001f, 3.0f),   3.0f),
    params::number ("damping", "Damping", params::range (0.0f, 1.0f, 0.001f),                 0.3f),
};
} // namespace

void SpectralReverb::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addSwitch (layout, prefix + "freeze", juce::String (word) + " Freeze", false);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
