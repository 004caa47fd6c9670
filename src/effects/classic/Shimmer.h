#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Feedback delay network with a pitch shifter in its loop (type 26). */
class Shimmer
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
