#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Moves every partial to f * scale + translate (type 35). */
class SpectralShift
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
