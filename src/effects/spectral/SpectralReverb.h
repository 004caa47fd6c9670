#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Holds decaying bin magnitudes and resynthesises them at random phases (type 38). */
class SpectralReverb
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
