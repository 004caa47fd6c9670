#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Notch of adjustable width and depth from two state-variable stages in series. */
class NotchFilter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
