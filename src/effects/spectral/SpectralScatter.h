#pragma once

#include "effects/spectral/SpectralDelay.h"

namespace lumvar
{
/** Delays every bin by its own random time, redrawn at a set speed (type 37). */
class SpectralScatter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
