#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <cstdint>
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
    /** Its filters ring for well under a tenth of a second; the compressor's gain only scales what still sounds. */
    double getTailSeconds() const override { return 0.25; }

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
    void processChunk (float* const* io, int channels, int start, int n, int total, bool fading) noexcept;
    /** out[i] = sum over m of taps[m] x[i - m], where x[i] = history[length - 1 + i]. With highPass, x[i] is first
        written as in[i] through the output high-pass of state *highPass and coefficient k. */
    static void fir (float* history, const float* taps, int length, float* out, int n, float* highPass, float k,
                     const float* in) noexcept;

    ParameterView params;
    double sampleRate = 48000.0;

    /** The input high-pass and DC blocker, both channels. */
    struct InputFilter
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, dcR = 0.0f;
        float s1[2] {}, s2[2] {}, dcX1[2] {}, dcY1[2] {};
    };

    /** The gain computer's coefficients and state. */
    struct Dynamics
    {
        float attack = 0.0f, release = 0.0f, grRelease = 0.0f, rise = 0.0f, fall = 0.0f, smoothing = 0.0f;
        float floorRise = 0.0f, floorFall = 0.0f, pumpDecay = 0.0f, extra = 0.0f, tick = 0.0f;
        float env1 = 0.0f, env2 = 0.0f, env3 = 0.0f, gr = 0.0f, pump = 0.0f, hold = 0.0f;
        float smoothed[2] {};
        float floorDb = -40.0f;
        bool polarity = false, latchedPolarity = false;
    };

    // The sample loops over a chunk, each a kernel built per instruction set (dsp/Kernels.h).
    static void filterInput (InputFilter&, const float* const* in, int channels, const float* crush, float* const* out,
                             int n) noexcept;
    static void followLevels (Dynamics&, const float* const* s, float* env1, float* env2, std::int32_t* polarity,
                              int n) noexcept;
    static void computeGain (Dynamics&, const float* t1, const float* c1, const float* c2,
                             const std::int32_t* polarity, float* reduction, int n) noexcept;
    /** 20 log10 of each envelope (floored at 1e-6) into t, and its compression t - gainCurve (t) (at least 0) into c. */
    static void compressionOf (float* envToT, float* c, int n) noexcept;
    /** Each channel's v = 10^(-reduction / 20) x s through the even-order term, crunch and the soft clipper, in place. */
    static void saturate (const float* reduction, const float* crunch, float* const* s, int channels, int n) noexcept;

    InputFilter input;
    Dynamics dyn;
    float outHp[2] {};
    float k8 = 0.0f;

    int latency = 8;
    int chunkSize = 1;   // samples per pass of the block loops; longer blocks run in chunks of it
    int transformSize = 1;

    std::vector<float> tapsA, tapsB;
    std::vector<float> window, cosines, binHz, binMagnitude;
    std::vector<float> toneGrid;   // toneSteps + 1 designs of firLength() taps each
    std::vector<float> history[2];   // the FIR's past inputs (firLength() - 1), then the current chunk's
    // Per chunk: each channel's crushed input and then its saturated output; the detectors' levels in dB and
    // their compressions; the polarity after each sample; the crush and crunch gains; the gain reduction
    // in dB; a faded FIR output.
    std::vector<float> shaped[2], level1, level2, comp1, comp2, crush, crunch, reductions, faded;
    std::vector<std::int32_t> polarities;   // all bits set where negative
    float lastDarkness = -1.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crushGain, crunchGain;

    JUCE_DECLARE_NON_COPYABLE (PummelEffect)
};
} // namespace lumvar
