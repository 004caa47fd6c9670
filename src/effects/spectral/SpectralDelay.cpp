#include "effects/spectral/SpectralDelay.h"

namespace lumvar
{
namespace
{
// The leaves place other controls between these two, so each is added on its own.
const auto timeRow     = params::number ("time",     "Time",     params::range (0.0f, 1.0f, 0.001f, 0.5f), 0.3f);
const auto feedbackRow = params::number ("feedback", "Feedback", params::range (0.0f, 0.95f, 0.001f),      0.3f);
} // namespace

void SpectralDelay::addTimeParameter (params::Layout& layout, const juce::String& prefix, const juce::String& word)
{
    params::addRow (layout, prefix, word, timeRow);
}

void SpectralDelay::addFeedbackParameter (params::Layout& layout, const juce::String& prefix, const juce::String& word)
{
    params::addRow (layout, prefix, word, feedbackRow);
}
} // namespace lumvar
