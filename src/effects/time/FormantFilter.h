#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Parallel band-pass formants morphing through a vowel table. */
class FormantFilter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& styleChoices();
};
} // namespace lumvar
