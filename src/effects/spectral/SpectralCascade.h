#pragma once

#include "effects/spectral/SpectralDelay.h"

namespace lumvar
{
/** Delays bins more the further they lie in octaves from a centre (type 42). */
class SpectralCascade : public SpectralDelay
{
public:
    SpectralCascade (ModulationEngine& engine, juce::String prefix);
    ~SpectralCascade() override;

    static void addParameters (params::Layout&, const juce::String& prefix);
    /** A bin's frequency on a log2 axis; bin 0 counts as 20 Hz. */
    static float log2HzOfBin (int bin, float binHz) noexcept;

protected:
    void onPrepare() override;
    void binDelayFactors (float* factors) noexcept override;
    void updateFrame (SpectralFrame&) noexcept override;

private:
    std::vector<float> binLog2Hz;
    float centreLog2 = 0.0f;
    float inverseWidth = 0.25f;
};
} // namespace lumvar
