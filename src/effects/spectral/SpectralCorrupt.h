#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Silences a share of the audible bins, loudest or quietest first, in every frame (type 48). */
class SpectralCorrupt
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
