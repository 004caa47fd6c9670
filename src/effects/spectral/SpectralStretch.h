#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Replays the last seconds slowed down without changing pitch (type 46). */
class SpectralStretch
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
