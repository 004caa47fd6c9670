#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Shifts every partial by a fixed amount in Hz, wrapping at half the sample rate (type 40). */
class SpectralRotate
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
