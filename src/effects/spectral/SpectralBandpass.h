#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Keeps only the bins inside a band given in octaves around a centre (type 41). */
class SpectralBandpass
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
