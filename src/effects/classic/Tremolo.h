#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Mode 0 tremolo (type 20), any other mode auto-pan (type 21). */
class Tremolo
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix, int mode);
};
} // namespace lumvar
