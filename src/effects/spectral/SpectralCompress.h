#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** A downward compressor with its own envelope in every bin (type 43). */
class SpectralCompress : public SpectralEffect
{
public:
    SpectralCompress (ModulationEngine& engine, juce::String prefix);
    ~SpectralCompress() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;

private:
    ParameterView params;
    std::vector<float> binEnvelopeDb, binGains;
};
} // namespace lumvar
