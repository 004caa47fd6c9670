#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Base of the per-bin spectral delays; its time and feedback are shared by every leaf. */
class SpectralDelay
{
public:
    static void addTimeParameter (params::Layout&, const juce::String& prefix, const juce::String& word);
    static void addFeedbackParameter (params::Layout&, const juce::String& prefix, const juce::String& word);
};
} // namespace lumvar
