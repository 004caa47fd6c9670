#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Look-ahead peak limiter that holds every output sample at or below the ceiling. */
class LimiterEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
