#pragma once

#include "effects/spectral/SpectralRemap.h"

namespace lumvar
{
/** Reflects the spectrum about a pivot on a logarithmic axis: f goes to pivot^2 / f (type 36). */
class SpectralMirror : public SpectralRemap
{
public:
    SpectralMirror (ModulationEngine& engine, juce::String prefix);
    ~SpectralMirror() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    float mapFrequency (float hz) const noexcept override;
    bool updateMapping (SpectralFrame&) noexcept override;

private:
    float pivotSquared = 1.0e6f;
};
} // namespace lumvar
