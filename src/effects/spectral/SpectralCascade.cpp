#include "effects/spectral/SpectralCascade.h"

namespace lumvar
{
namespace
{
const char* const word = "Cascade";

// Added between the delay base's time and feedback.
const params::Row rows[] = {
    // id        label     range                                                  default
    params::number ("center", "Center", params::centredRange (20.0f, 20000.0f, 0.1f, 1000.0f),  1000.0f),
    params::number ("width",  "Width",  params::range (0.25f, 10.0f, 0.01f),                    4.0f),
};
} // namespace

void SpectralCascade::addParameters (params::Layout& layout, const juce::String& prefix)
{
    SpectralDelay::addTimeParameter (layout, prefix, word);
    params::addRows (layout, prefix, word, rows);
    SpectralDelay::addFeedbackParameter (layout, prefix, word);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
