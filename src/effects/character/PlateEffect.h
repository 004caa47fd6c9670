#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** A stereo plate reverb of five plate models and three electronics voicings. */
class PlateEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
