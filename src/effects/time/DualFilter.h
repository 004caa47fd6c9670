#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Two resonant filters a set number of octaves apart around one frequency. */
class DualFilter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& styleChoices();
    static const juce::StringArray& slopeChoices();
};
} // namespace lumvar
