#include "effects/spectral/SpectralEffect.h"

#include <cmath>

namespace lumvar
{
namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
} // namespace

//==============================================================================
void PhaseVocoder::prepare (int bins, int fftSize, int hopSize)
{
    lastPhase.assign ((size_t) bins, 0.0f);
    synthesisPhase.assign ((size_t) bins, 0.0f);
    phaseAdvance = (float) hopSize * twoPi / (float) fftSize;
    inverseAdvance = (float) fftSize / ((float) hopSize * twoPi);
}

void PhaseVocoder::reset() noexcept
{
    std::fill (lastPhase.begin(), lastPhase.end(), 0.0f);
    std::fill (synthesisPhase.begin(), synthesisPhase.end(), 0.0f);
}

void PhaseVocoder::analyse (const std::complex<float>* bins, float* magnitudes, float* frequencies) noexcept
{
    for (size_t k = 0; k < lastPhase.size(); ++k)
    {
        const float phase = std::atan2 (bins[k].imag(), bins[k].real());
        const float d = phase - lastPhase[k] - (float) k * phaseAdvance;
        lastPhase[k] = phase;
        magnitudes[k] = std::sqrt (std::norm (bins[k]));   // hypot's overflow guard is not needed at bin levels
        frequencies[k] = SpectralEffect::wrapPhase (d) * inverseAdvance + (float) k;
    }
}

void PhaseVocoder::synthesise (const float* magnitudes, const float* frequencies, std::complex<float>* bins) noexcept
{
    for (size_t k = 0; k < synthesisPhase.size(); ++k)
    {
        const float p = SpectralEffect::wrapPhase (frequencies[k] * phaseAdvance + synthesisPhase[k]);
        synthesisPhase[k] = p;
        bins[k] = { magnitudes[k] * std::cos (p), magnitudes[k] * std::sin (p) };
    }
}

//==============================================================================
SpectralEffect::SpectralEffect() = default;
SpectralEffect::~SpectralEffect() = default;

int SpectralEffect::fftSizeFor (double rate, bool low) noexcept
{
    const int n = rate <= 50000.0 ? 2048 : rate <= 100000.0 ? 4096 : 8192;
    return low ? n / 4 : n;
}

float SpectralEffect::wrapPhase (float x) noexcept
{
    return x - std::floor ((x + pi) / twoPi) * twoPi;
}

juce::NormalisableRange<float> SpectralEffect::centredFrequencyRange (float centre)
{
    return params::centredRange (20.0f, 20000.0f, 0.01f, centre);
}

float SpectralEffect::nextRandom() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return (float) (randomState >> 8) * (1.0f / 16777216.0f);
}

float SpectralEffect::frameCoefficient (float seconds) const noexcept
{
    const auto framePeriod = (float) ((double) hopSize / sampleRate);
    return std::exp (-framePeriod / std::max (seconds, 0.0001f));
}

void SpectralEffect::negateOddBins (std::complex<float>* bins) const noexcept
{
    for (int k = 1; k < numBins; k += 2)
        bins[k] = -bins[k];
}

//==============================================================================
void SpectralEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int n = fftSizeFor (sampleRate, lowLatency);
    fftSize = n;
    hopSize = n / 4;
    numBins = n / 2 + 1;
    binHz = (float) (sampleRate / n);

    fft = std::make_unique<juce::dsp::FFT> ((int) std::lround (std::log2 ((double) n)));

    window.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * twoPi / (float) n);

    for (int c = 0; c < 2; ++c)
    {
        inputFifo[(size_t) c].assign ((size_t) n, 0.0f);
        outputAccumulator[(size_t) c].assign ((size_t) n, 0.0f);
        workBuffer[(size_t) c].assign ((size_t) (2 * n), 0.0f);
    }

    magnitudeScale = 4.0f / (float) n;
    // The squared periodic Hann window sums to 1.5 over four frames at a hop of N / 4.
    overlapGain = 2.0f / 3.0f;

    onPrepare();
    reset();
}

void SpectralEffect::clearStreams() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (inputFifo[(size_t) c].begin(), inputFifo[(size_t) c].end(), 0.0f);
        std::fill (outputAccumulator[(size_t) c].begin(), outputAccumulator[(size_t) c].end(), 0.0f);
    }
    writePosition = 0;
    hopCounter = 0;
    frameIndex = 0;
}

void SpectralEffect::reset()
{
    clearStreams();
    // Reseeded so that a reset instance renders exactly as a fresh one.
    randomState = randomSeed;
    onReset();
}

void SpectralEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (fft == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // In runs that end at a frame boundary or at the end of the rings.
    for (int start = 0; start < numSamples;)
    {
        const int run = juce::jmin (numSamples - start, hopSize - hopCounter, fftSize - writePosition);
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c, start);
            auto* in = inputFifo[(size_t) c].data() + writePosition;
            auto* out = outputAccumulator[(size_t) c].data() + writePosition;
            for (int i = 0; i < run; ++i)
            {
                in[i] = x[i];
                x[i] = out[i];
                out[i] = 0.0f;
            }
        }

        start += run;
        writePosition = (writePosition + run) % fftSize;
        hopCounter += run;
        if (hopCounter == hopSize)
        {
            hopCounter = 0;
            processFrame();
        }
    }
}

void SpectralEffect::processFrame() noexcept
{
    SpectralFrame frame;
    frame.frameIndex = frameIndex++;

    const int n = fftSize;
    const int tail = n - writePosition;   // the oldest sample sits at writePosition and meets window[0]

    for (int c = 0; c < 2; ++c)
    {
        auto* work = workBuffer[(size_t) c].data();
        const auto* in = inputFifo[(size_t) c].data();
        for (int i = 0; i < tail; ++i)
            work[i] = in[writePosition + i] * window[(size_t) i];
        for (int i = tail; i < n; ++i)
            work[i] = in[i - tail] * window[(size_t) i];
        std::fill (work + n, work + 2 * n, 0.0f);

        fft->performRealOnlyForwardTransform (work, true);
        frame.channels[(size_t) c] = reinterpret_cast<std::complex<float>*> (work);
        negateOddBins (frame.channels[(size_t) c]);
    }

    processSpectrum (frame);

    for (int c = 0; c < 2; ++c)
    {
        auto* work = workBuffer[(size_t) c].data();
        negateOddBins (frame.channels[(size_t) c]);
        fft->performRealOnlyInverseTransform (work);

        auto* out = outputAccumulator[(size_t) c].data();
        for (int i = 0; i < tail; ++i)
            out[writePosition + i] += window[(size_t) i] * work[i] * overlapGain;
        for (int i = tail; i < n; ++i)
            out[i - tail] += window[(size_t) i] * work[i] * overlapGain;
    }
}
} // namespace lumvar
