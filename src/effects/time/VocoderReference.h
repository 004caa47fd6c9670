#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/time/VocoderEffect.h"

#include <cstdint>

namespace lumvar
{
/**
    The vocoder written plainly: per sample, the chord's carrier and the noise, then band by band the modulator's and
    the carrier's two filter stages, the modulator's envelope, the carrier's level and the band's share of the
    output, reading the same parameters as VocoderEffect. Tests hold the effect's kernels to it; nothing else runs
    it.
*/
class VocoderReference : public Effect
{
public:
    VocoderReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    /** Two identical state-variable stages in series, and which of their outputs the band takes. */
    struct Band
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, bandMix = 0.0f, lowMix = 0.0f, inputMix = 0.0f;
        float s1[2] {}, s2[2] {};
        float process (float x, bool openEdges) noexcept;
    };
    static constexpr int maxBands = VocoderEffect::maxBands;

    void design (int count, float shift, float lowHz, float highHz, float formant, float resonance, bool openEdges);
    float nextWhite() noexcept;

    ReferenceParameters v;
    double sampleRate = 44100.0;
    Band modulator[maxBands], carrier[maxBands], breathBand[maxBands];
    int kind[maxBands] {};
    float bandGain[maxBands] {}, envelope[maxBands] {}, carrierPower[maxBands] {};
    int designedCount = 0;
    float designedShift = 0.0f, designedFormant = 0.0f, designedResonance = -1.0f, designedLow = 0.0f, designedHigh = 0.0f;
    bool designedOpenEdges = false;
    double voicePhase[4] {};
    float breathNoise = 0.0f;
    std::uint32_t random = 0x9E3779B9u;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> glide { 1.0f };
};
} // namespace lumvar
