#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Stereo width, mono bass and polarity (type 17). */
class Utility
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
