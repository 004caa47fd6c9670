#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Lowers the signal on every beat division or when the side chain gets loud, then recovers. */
class DuckEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
