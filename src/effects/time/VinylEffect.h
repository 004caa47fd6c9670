#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Worn-record colouring: wow, crackle, surface noise, rumble and a narrowing band. */
class VinylEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
