#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** A tempo-aware splice delay: two voices read their own rings through moving, crossfaded splice windows. */
class SplinterEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
