#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Stretches the logarithmic frequency axis about a centre (type 45). */
class SpectralTwist
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
