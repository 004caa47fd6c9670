#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The master compressor stage in its loudness voicing, followed by a four-band shaper. */
class LoudnessEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
