#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Rotating-speaker cabinet: a horn and a drum with Doppler delay and level swing. */
class RotaryEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
