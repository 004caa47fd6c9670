#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Adds one of sixteen kinds of background noise; the only generator among the effects. */
class NoiseEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
