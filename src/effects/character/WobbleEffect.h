#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Transport pitch instability: a short delay swept by a wow and a flutter sine. */
class WobbleEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
