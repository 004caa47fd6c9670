#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** One or two resonant multi-mode filter cascades per channel, shaped by a style and moved by a slot envelope. */
class TwinFilterEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
