#include "effects/spectral/SpectralCorrupt.h"

namespace lumvar
{
namespace
{
const char* const word = "Corrupt";

// Added after the mode choice.
const SpectralEffect::FloatRow rows[] = {
    // id        label     range                                 default
    { "amount", "Amount", params::range (0.0f, 1.0f, 0.001f),  0.3f },
};
} // namespace

void SpectralCorrupt::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addChoice (layout, prefix + "mode", juce::String (word) + " Mode", { "Loudest", "Quietest" }, 0);
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
