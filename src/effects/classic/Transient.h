#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Transient shaper acting on onsets and decays separately (type 23). */
class Transient
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
