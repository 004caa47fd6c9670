#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Four tuned feedback delay lines playing a chord (type 24). */
class Resonator
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
