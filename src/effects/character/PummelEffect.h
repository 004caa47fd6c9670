#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
class ModulationEngine;

/** A heavy squashing processor: pumping gain computer, saturation and a dark linear-phase FIR. */
class PummelEffect : public Effect
{
public:
    PummelEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }
    double getTailSeconds() const override { return 1.0; }

    /** Output level in dB of the fast compressor for an input level in dB (-19.8 dB threshold, 13:1, 17.7 dB knee). */
    static float gainCurve (float levelDb) noexcept;
    /** The input gain in dB that "crush" (0..1) gives: 5.48 dB at 0, 37.7 dB at 1. */
    static float crushDb (float crush) noexcept;
    static float softClip (float x) noexcept;
    /** The FIR's target response in dB at a darkness (0..1) and frequency. */
    static float toneDb (float darkness, float frequency) noexcept;

    /** The exact linear-phase design for a darkness, into taps of the FIR's length (allocation-free). */
    void designTone (std::vector<float>& target, float darkness);
    /** The taps the FIR uses on the audio thread: interpolated between designs precomputed in prepare(). */
    void toneTaps (std::vector<float>& target, float darkness) const noexcept;
    int firLength() const noexcept { return 2 * latency + 1; }

    /** Darkness steps precomputed by prepare(); toneTaps() is exact at each of them. */
    static constexpr int toneSteps = 80;

private:
    float gainReductionStep (float s0, float s1, int channels) noexcept;
    void processChunk (float* const* io, int channels, int start, int n, int total, bool fading) noexcept;
    /** out[i] = sum over m of taps[m] x[i - m], where x[i] = history[firLength() - 1 + i]. */
    void fir (const float* history, const std::vector<float>& taps, float* out, int n) const noexcept;

    ParameterView params;
    double sampleRate = 48000.0;

    float env1 = 0.0f, env2 = 0.0f, env3 = 0.0f, gr = 0.0f, pump = 0.0f, hold = 0.0f;
    float attack = 0.0f, release = 0.0f, grRelease = 0.0f, rise = 0.0f, fall = 0.0f, smoothing = 0.0f;
    float smoothed[2] {};
    bool polarity = false, latchedPolarity = false;
    float floorDb = -40.0f, floorRise = 0.0f, floorFall = 0.0f;
    float pumpDecay = 0.0f;
    float extra = 0.0f;

    float hpB0 = 1.0f, hpB1 = 0.0f, hpB2 = 0.0f, hpA1 = 0.0f, hpA2 = 0.0f;
    float hpS1[2] {}, hpS2[2] {};
    float dcX1[2] {}, dcY1[2] {}, outHp[2] {};
    float dcR = 0.0f, k8 = 0.0f;

    int latency = 8;
    int chunkSize = 1;   // samples per pass of the block loops; longer blocks run in chunks of it
    int transformSize = 1;

    std::vector<float> tapsA, tapsB;
    std::vector<float> window, cosines, binHz, binMagnitude;
    std::vector<float> toneGrid;   // toneSteps + 1 designs of firLength() taps each
    std::vector<float> history[2];   // the FIR's past inputs (firLength() - 1), then the current chunk's
    std::vector<float> shaped[2], crunch, faded;
    float lastDarkness = -1.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crushGain, crunchGain;

    JUCE_DECLARE_NON_COPYABLE (PummelEffect)
};
} // namespace lumvar
