#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "dsp/LinkwitzRileyPair.h"

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
/** Three-band compressor (type 59) on fourth-order Linkwitz-Riley crossovers; the dry path gets the matching
    allpass so the slot's mix stays in phase. */
class MultibandCompressor : public Effect
{
public:
    MultibandCompressor (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The 6 dB soft-knee curve: the gain change in dB for a level this far over the threshold. */
    static float kneeGainDb (float overDb, float ratio) noexcept;
    static float smoothingCoefficient (float milliseconds, double sampleRate) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void processDry (juce::AudioBuffer<float>& dry, int numSamples) override;

    float lowCrossover() const noexcept { return currentLowHz; }
    float highCrossover() const noexcept { return currentHighHz; }

protected:
    /** The block's work; `exactLevels` takes the library's logarithm and power per sample instead of the fast
        forms (the plain form the fast one is held to). */
    void render (juce::AudioBuffer<float>& buffer, bool exactLevels);

private:
    template <typename Levels>
    void renderWith (juce::AudioBuffer<float>& buffer);

    // The pair runs both channels in JUCE's own Linkwitz-Riley arithmetic, without its per-sample calls.
    using Crossover = LinkwitzRileyPair;
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateCrossovers (float low, float high) noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    Crossover lowSplit, highSplit, lowBandAllpass;
    float currentLowHz = 0.0f, currentHighHz = 0.0f;
    Crossover dryAllpassLow, dryAllpassHigh;
    float dryLowHz = 0.0f, dryHighHz = 0.0f;
    float reductionDb[3] {};
    // One chunk's band signals, and each band's peak, level, reduction and gain in turn; a multiple of four.
    static constexpr int chunk = 128;
    float bands[3][2][chunk] {};
    float levels[3][chunk] {};
    std::atomic<float>* published[3] {};
    Smoothed bandGain[3];
    Smoothed outputGain;
};
} // namespace lumvar
