#pragma once

#include "processor/ParameterHelpers.h"

namespace lumvar
{
/** Drives the signal into one of three waveshapers at twice the sample rate, then darkens it with a tone low-pass. */
class Saturator
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
