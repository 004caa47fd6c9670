#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** A heavy squashing processor: pumping gain computer, saturation and a dark FIR. */
class PummelEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
