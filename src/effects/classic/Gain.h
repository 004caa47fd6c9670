#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Smoothed volume in dB with a second, linear level (type 30). */
class Gain
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
