#include "effects/spectral/SpectralScatter.h"

namespace lumvar
{
namespace
{
const char* const word = "Scatter";

// Time and feedback are the delay base's; speed follows them.
const params::Row rows[] = {
    // id       label    range                                 default
    params::number ("speed", "Speed", params::range (0.0f, 1.0f, 0.001f),  0.2f),
};
} // namespace

void SpectralScatter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralDelay::addTimeParameter (layout, prefix, word);
    SpectralDelay::addFeedbackParameter (layout, prefix, word);
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
