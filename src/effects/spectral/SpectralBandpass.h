#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Keeps the bins inside a band given by centre and width in octaves, brick-wall (type 41). */
class SpectralBandpass : public SpectralEffect
{
public:
    SpectralBandpass (ModulationEngine& engine, juce::String prefix);
    ~SpectralBandpass() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    struct Edges { float low, high; };
    /** Symmetric in octaves about the centre (at least 1 Hz); a negative width counts as 0. */
    static Edges bandEdges (float centre, float width) noexcept;

protected:
    void processSpectrum (SpectralFrame& frame) override;

private:
    ParameterView params;
};
} // namespace lumvar
