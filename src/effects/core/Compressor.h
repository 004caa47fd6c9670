#pragma once

#include "processor/ParameterHelpers.h"

namespace lumvar
{
/** Feed-forward compressor with make-up gain and a high-pass in the detector path. */
class Compressor
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
