#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Grains replayed from a recorded history (type 15). */
class Granular
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
