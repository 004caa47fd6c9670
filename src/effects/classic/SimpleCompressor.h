#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** One-knob compressor with automatic make-up (type 32). */
class SimpleCompressor
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
