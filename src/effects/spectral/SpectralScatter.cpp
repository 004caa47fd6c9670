#include "effects/spectral/SpectralScatter.h"

namespace lumvar
{
namespace
{
const char* const word = "Scatter";

// Time and feedback are the delay base's; speed follows them.
const SpectralEffect::FloatRow rows[] = {
    // id       label    range                                 default
    { "speed", "Speed", params::range (0.0f, 1.0f, 0.001f),  0.2f },
};
} // namespace

void SpectralScatter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralDelay::addTimeParameter (layout, prefix, word);
    SpectralDelay::addFeedbackParameter (layout, prefix, word);
    SpectralEffect::addFloats (layout, prefix, word, rows);
    SpectralEffect::addEnabled (layout, prefix, word);
}
} // namespace lumvar
