#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Thickens each channel with a detuned, slowly sweeping copy of its upper band. */
class DoublerEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
