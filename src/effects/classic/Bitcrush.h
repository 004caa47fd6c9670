#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Bit and sample-rate reduction, optionally confined to a band (type 16). */
class Bitcrush
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
