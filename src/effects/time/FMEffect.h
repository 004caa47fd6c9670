#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Frequency modulation of the input through a sinusoidally swept short delay. */
class FMEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
