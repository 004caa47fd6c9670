#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Constant-power pan of a stereo signal (type 31). */
class Pan
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
