#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** A one-knob tilt or mid tone control between a low cut and a high cut. */
class ToneEqEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
