#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Tape-style playback of the input at a gliding speed from -2 to 2 times. */
class VarispeedEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
