#pragma once

#include "effects/spectral/SpectralRemap.h"

namespace lumvar
{
/** Stretches the logarithmic frequency axis about a centre (type 45). */
class SpectralTwist : public SpectralRemap
{
public:
    SpectralTwist (ModulationEngine& engine, juce::String prefix);
    ~SpectralTwist() override;

    static void addParameters (params::Layout&, const juce::String& prefix);
    /** Where a partial at hz goes: (hz / centre)^exponent x centre, -1 for 1 Hz or less (dropped). */
    static float twistedFrequency (float hz, float inverseCentre, float centre, float exponent) noexcept;

protected:
    float mapFrequency (float hz) const noexcept override;
    void mapFrequencies (float* hz, int count) const noexcept override;
    bool updateMapping (SpectralFrame&) noexcept override;

private:
    float centre = 1000.0f, inverseCentre = 0.001f;
    float exponent = 1.0f;
};
} // namespace lumvar
