#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Ring modulator with a selectable carrier shape (type 22). */
class RingMod
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
