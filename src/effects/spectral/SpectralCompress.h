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
    /** A bin's level in dB from its power relative to full scale; powers below 1e-18 read as -180 dB. */
    static float levelDbOfPower (float power) noexcept;
    /** The amplitude factor of a gain in dB. */
    static float gainOfDb (float db) noexcept;

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;

private:
    ParameterView params;
    std::vector<float> binEnvelopeDb, binGains;
};
} // namespace lumvar
