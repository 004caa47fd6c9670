#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Repeats tempo-synced slices, or loops a tiny one at audio rate (type 14). */
class Stutter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
