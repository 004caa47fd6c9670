#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Plays each finished beat-grid segment of the input backwards during the next one. */
class ReverseEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
