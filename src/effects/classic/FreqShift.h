#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Frequency shifter with a delayed feedback path (type 18). */
class FreqShift
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
