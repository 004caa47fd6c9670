#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Two-tap time-domain pitch shifter per channel (type 25). */
class PitchShift
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
