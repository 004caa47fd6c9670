#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** One equaliser band: mode 0 low shelf (type 27), 1 bell (type 28), 2 high shelf (type 29). */
class SingleBandEQ
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix, int mode);
};
} // namespace lumvar
