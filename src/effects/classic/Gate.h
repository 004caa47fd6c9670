#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Noise gate with hold and a floor gain (type 33). */
class Gate
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
