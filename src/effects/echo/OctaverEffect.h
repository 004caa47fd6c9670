#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Adds voices one and two octaves down, one octave up and at a set interval to the dry signal. */
class OctaverEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
