#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Worn magnetic tape as gain modulations: wear sags, asymmetric flutter and dropouts. */
class MagneticEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
