#pragma once

#include "effects/spectral/SpectralEffect.h"
#include "support/EffectRig.h"

#include <cmath>
#include <complex>
#include <vector>

namespace lumvar::test
{
/** A spectral effect driven frame by frame: the test hands it spectra directly and reads what it makes of them. */
template <typename E>
struct FrameProbe : E
{
    using E::E;

    int bins() const { return this->numBins; }
    float levelScale() const { return this->magnitudeScale; }
    float hopSeconds() const { return (float) (this->hopSize / this->sampleRate); }

    /** Both channels of one frame; returns the edited spectra. */
    void feed (std::vector<std::complex<float>>& left, std::vector<std::complex<float>>& right)
    {
        SpectralFrame frame;
        frame.channels = { left.data(), right.data() };
        frame.frameIndex = frames++;
        this->processSpectrum (frame);
    }

    /** The same spectrum in both channels. */
    std::vector<std::complex<float>> feed (const std::vector<std::complex<float>>& spectrum)
    {
        auto left = spectrum, right = spectrum;
        feed (left, right);
        return left;
    }

    std::int64_t frames = 0;
};

/** The bin magnitude that reads as the level in dB relative to full scale. */
inline float rawMagnitudeFor (float levelDb, float scale) { return std::pow (10.0f, levelDb / 20.0f) / scale; }

inline juce::AudioBuffer<float> sine (int channels, int numSamples, double hz, double rate, float amplitude)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

inline juce::AudioBuffer<float> whiteNoise (int channels, int numSamples, float amplitude, int seed)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** The strongest bin of a Hann-windowed stretch of n samples (a power of two) from start. */
inline int strongestBin (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    juce::dsp::FFT fft ((int) std::lround (std::log2 (n)));
    std::vector<float> work ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
        work[(size_t) i] = b.getSample (channel, start + i)
                           * (0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * i / n));
    fft.performFrequencyOnlyForwardTransform (work.data(), true);
    return (int) (std::max_element (work.begin(), work.begin() + n / 2 + 1) - work.begin());
}

/** The largest difference between the output and the input delayed by the latency (silence before it). */
inline float delayedCopyError (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                               int channel, int latency)
{
    float error = 0.0f;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        const float expected = i >= latency ? input.getSample (channel, i - latency) : 0.0f;
        error = std::max (error, std::abs (output.getSample (channel, i) - expected));
    }
    return error;
}

inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }
} // namespace lumvar::test
