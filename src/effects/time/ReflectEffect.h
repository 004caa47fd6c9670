#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Early reflections from twelve fixed taps of one room-sized delay. */
class ReflectEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
