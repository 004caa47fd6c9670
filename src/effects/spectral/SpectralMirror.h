#pragma once

#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
/** Reflects the spectrum about a pivot on a logarithmic axis (type 36). */
class SpectralMirror
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
