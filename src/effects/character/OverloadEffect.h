#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Saturation through a small recurrent network per style, with cuts, tone and output trim. */
class OverloadEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
