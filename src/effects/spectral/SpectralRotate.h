#pragma once

#include "effects/spectral/SpectralRemap.h"

namespace lumvar
{
/** Adds a frequency to every partial, wrapped into 0 to Nyquist (type 40). */
class SpectralRotate : public SpectralRemap
{
public:
    SpectralRotate (ModulationEngine& engine, juce::String prefix);
    ~SpectralRotate() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    float mapFrequency (float hz) const noexcept override;
    bool updateMapping (SpectralFrame&) noexcept override;

private:
    float rotate = 0.0f;
};
} // namespace lumvar
