#pragma once

#include "processor/ParameterHelpers.h"

namespace lumvar
{
/** Four-band equaliser: low shelf, two bells, high shelf, then an optional console stage with drive. */
class ParametricEQ
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
