#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Smooths every bin's magnitude in time and resynthesises it (type 47). */
class SpectralSmear
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
