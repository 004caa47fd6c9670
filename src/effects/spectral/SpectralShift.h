/*
 * Declares a remap whose two stored settings link updateMapping, which writes them, to
 * mapFrequency, which reads them.
 */
#pragma once

#include "effects/spectral/SpectralRemap.h"

namespace lumvar
{
/** Moves every partial to f * scale + translate (type 35). */
class SpectralShift : public SpectralRemap
{
public:
    SpectralShift (ModulationEngine& engine, juce::String prefix);
    ~SpectralShift() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    float mapFrequency (float hz) const noexcept override;
    bool updateMapping (SpectralFrame&) noexcept override;

private:
    // The two starting values together leave a frequency unchanged.
    float scale = 1.0f;
    float translate = 0.0f;
};
} // namespace lumvar
