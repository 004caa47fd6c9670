#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** A downward compressor with its own envelope in every bin (type 43). */
class SpectralCompress
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
