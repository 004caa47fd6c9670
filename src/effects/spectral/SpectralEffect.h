#pragma once

#include "core/ParameterRows.h"
#include "dsp/FastTrig.h"
#include "dsp/Kernels.h"
#include "dsp/RealFft.h"
#include "effects/Effect.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumvar
{
/** One analysed frame as the effects see it: both channels' half-spectra (bins 0 to N / 2), edited in place. */
struct SpectralFrame
{
    std::array<std::complex<float>*, 2> channels {};
    int numChannels = 2;
    std::int64_t frameIndex = 0;
};

/** Per-channel phase tracking: true bin frequencies from phase differences, and a running output phase. */
struct PhaseVocoder
{
    std::vector<float> lastPhase, synthesisPhase;
    float phaseAdvance = 0.0f;     // expected advance of bin 1 per hop
    float inverseAdvance = 0.0f;

    void prepare (int bins, int fftSize, int hopSize);
    void reset() noexcept;
    /** Magnitudes and frequencies (in bins, with a fraction) of every bin. */
    void analyse (const std::complex<float>* bins, float* magnitudes, float* frequencies) noexcept;
    /** Bins of the given magnitudes, each phase advanced by its frequency. */
    void synthesise (const float* magnitudes, const float* frequencies, std::complex<float>* bins) noexcept;
};

/**
    Base of the spectral effect types 35 to 48: a short-time Fourier chain (periodic Hann window for analysis and
    synthesis, hop N / 4, weighted overlap-add) that hands every frame to processSpectrum. An untouched frame gives
    the input back delayed by exactly N samples, which is the reported latency.
*/
class SpectralEffect : public Effect
{
public:
    SpectralEffect();
    ~SpectralEffect() override;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return fftSize; }
    double getTailSeconds() const override { return extraTailSeconds() + fftSize / sampleRate; }
    void setLowLatency (bool shouldBeLow) override { lowLatency = shouldBeLow; }

    /** 2048 up to 50 kHz, 4096 up to 100 kHz, else 8192; a quarter of that in low-latency mode. */
    static int fftSizeFor (double sampleRate, bool lowLatency) noexcept;
    /** Into [-pi, pi). Inline and branch-free, so that per-bin loops of it vectorise. */
    static float wrapPhase (float x) noexcept
    {
        const float v = (x + 3.1415927f) / 6.2831855f;
        // floorFast's values for every float, in a form that still vectorises in the wider clones, where its clamp
        // turns into branches. The truncation's result is only used where it is exact (|v| < 2^23).
        const float t = (float) (int) v;
        const float f = t > v ? t - 1.0f : t;
        return x - (std::abs (v) < 8388608.0f && v != 0.0f ? f : v) * 6.2831855f;
    }
    /** 20 Hz to 20 kHz in 0.01 Hz steps, with centre at the middle of the control. */
    static juce::NormalisableRange<float> centredFrequencyRange (float centre);
    /** Per-frame factor of a one-pole smoother with the given time constant, at a hop and rate. */
    static float frameCoefficientFor (int hopSize, double sampleRate, float seconds) noexcept;

    /** Where every instance's generator starts, after prepare and after every reset. */
    static constexpr std::uint32_t randomSeed = 0x2545F491u;
    /** One xorshift step on a generator's state, in [0, 1). */
    static float nextRandom (std::uint32_t& state) noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (state >> 8) * (1.0f / 16777216.0f);
    }

protected:
    virtual void processSpectrum (SpectralFrame& frame) = 0;
    /** Sizes per-bin state from fftSize, hopSize, numBins, binHz and sampleRate. */
    virtual void onPrepare() {}
    /** Clears per-bin state; called after every prepare and reset. */
    virtual void onReset() {}
    virtual double extraTailSeconds() const { return 0.0; }

    /** The effect's own xorshift generator, in [0, 1). */
    float nextRandom() noexcept { return nextRandom (randomState); }
    /** Per-frame factor of a one-pole smoother with the given time constant. */
    float frameCoefficient (float seconds) const noexcept;
    /** Multiplies bin k by (-1)^k: phases measured from the window's centre rather than its start. */
    void negateOddBins (std::complex<float>* bins) const noexcept;

    double sampleRate = 44100.0;
    int fftSize = 2048;
    int hopSize = 512;
    int numBins = 1025;
    float binHz = 21.5f;
    bool lowLatency = false;
    float magnitudeScale = 1.0f;   // 4 / N: a full-scale sine on a bin reads about 1

private:
    void clearStreams() noexcept;
    void processFrame() noexcept;

    // Per channel; each holds the frame's samples and, after the forward pass, its bins.
    std::array<RealFft, 2> transforms;
    std::vector<float> window;
    // The window turned by N / 2, which stands in for negating the odd bins on both sides of the transform; the
    // synthesis one also carries the overlap gain and whatever scaling the inverse leaves out.
    std::vector<float> analysisWindow, synthesisWindow;
    std::array<std::vector<float>, 2> inputFifo, outputAccumulator;
    bool prepared = false;
    int writePosition = 0;
    int hopCounter = 0;
    std::int64_t frameIndex = 0;
    float overlapGain = 1.0f;
    std::uint32_t randomState = randomSeed;

    JUCE_DECLARE_NON_COPYABLE (SpectralEffect)
};
} // namespace lumvar
