#pragma once

#include "effects/spectral/SpectralDelay.h"

namespace lumvar
{
/** Delays bins more the further they lie in octaves from a centre (type 42). */
class SpectralCascade
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
