#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** A two-stage valve preamplifier with tone shelves, optional hiss and a dry/wet mix. */
class ValveEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
