#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Silences a changing share of the bins, chosen by level and chance (type 39). */
class SpectralLofi
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
