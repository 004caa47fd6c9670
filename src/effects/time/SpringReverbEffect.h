#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Two-spring reverb tank: dispersive allpass chains in damped feedback loops. */
class SpringReverbEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
