#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Tuned feedback comb per channel (type 10). */
class CombFilter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
