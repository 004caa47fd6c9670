#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Blurs the spectrum along the frequency axis in proportion to frequency (type 44). */
class SpectralSpread
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
