#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Eight-line feedback delay network reverb (type 9). */
class Reverb
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
