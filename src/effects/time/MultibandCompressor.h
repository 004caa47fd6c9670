#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Three-band compressor on fourth-order Linkwitz-Riley crossovers. */
class MultibandCompressor
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
