#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Three-voice chorus: three modulated taps of one short line, each panned to its own place. */
class EnsembleEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
