#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Input gain into an oversampled soft clipper with a settable ceiling and knee. */
class ClipperEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
