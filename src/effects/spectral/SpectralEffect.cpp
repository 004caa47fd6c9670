/*
 * Cuts audio into overlapping windowed frames, lets a derived effect alter their spectra in
 * processSpectrum and adds the results back into a stream. Each channel has an input and an output
 * ring that share one writePosition; process fills the one, empties the other and calls
 * processFrame after every hop. A sample therefore leaves fftSize samples after it came in.
 * prepare must run first, as it sets the sizes all else relies on. PhaseVocoder is a helper that
 * turns bins into magnitudes and frequencies and back, carrying phases from frame to frame.
 */
#include "effects/spectral/SpectralEffect.h"

#include <cmath>

namespace lumvar
{
namespace
{
constexpr float twoPi = 6.2831855f;
} // namespace

//==============================================================================
void PhaseVocoder::prepare (int bins, int fftSize, int hopSize)
{
    lastPhase.assign ((size_t) bins, 0.0f);
    synthesisPhase.assign ((size_t) bins, 0.0f);
    // The phase that one bin's width of frequency gains in a hop: pi / 2 at a hop of a quarter of
    // the transform. A tone at bin k gains k times this.
    phaseAdvance = (float) hopSize * twoPi / (float) fftSize;
    inverseAdvance = (float) fftSize / ((float) hopSize * twoPi);
}

void PhaseVocoder::reset() noexcept
{
    std::fill (lastPhase.begin(), lastPhase.end(), 0.0f);
    std::fill (synthesisPhase.begin(), synthesisPhase.end(), 0.0f);
}

namespace
{
// Both loops vectorise: the phase functions are branch-free and the vectors are distinct.
void analyseBins (const std::complex<float>* bins, float* last, float* magnitudes, float* frequencies, int count,
                  float phaseAdvance, float inverseAdvance) noexcept
{
    runKernel ([&, bins, last, magnitudes, frequencies, count, phaseAdvance, inverseAdvance] () {
        for (int k = 0; k < count; ++k)
        {
            const float re = bins[k].real(), im = bins[k].imag();
            const float phase = atan2Fast (im, re);
            // What is left after the advance expected at the bin's centre is the tone's offset
            // from it. At a hop of N / 4, a tone at bin 10.5 leaves pi / 4, which the inverse
            // turns into 0.5, so the frequency reads 10.5, in bins and not in Hz.
            const float d = phase - last[k] - (float) k * phaseAdvance;
            last[k] = phase;
            magnitudes[k] = std::sqrt (re * re + im * im);   // hypot's overflow guard is not needed at bin levels
            frequencies[k] = SpectralEffect::wrapPhase (d) * inverseAdvance + (float) k;
        }
    });
}

void synthesiseBins (const float* magnitudes, const float* frequencies, float* phases, std::complex<float>* bins,
                     int count, float phaseAdvance) noexcept
{
    runKernel ([&, magnitudes, frequencies, phases, bins, count, phaseAdvance] () {
        for (int k = 0; k < count; ++k)
        {
            // Phase adds up over the frames, so a steady frequency continues without a jump;
            // wrapping keeps the sum small enough for float precision.
            const float p = SpectralEffect::wrapPhase (frequencies[k] * phaseAdvance + phases[k]);
            phases[k] = p;
            float s, c;
            sinCosFast (p, s, c);
            bins[k] = { magnitudes[k] * c, magnitudes[k] * s };
        }
    });
}

/** Windowed samples of a ring read from start on, turning at its end. */
void windowFrame (const float* ring, int start, int n, const float* window, float* frame) noexcept
{
    runKernel ([&, ring, start, n, window, frame] () {
        // With n = 8 and start = 6, frame places 0 and 1 come from ring places 6 and 7, the other
        // six from places 0 to 5. start must lie in [0, n).
        const int tail = n - start;
        for (int i = 0; i < tail; ++i)
            frame[i] = ring[start + i] * window[i];
        for (int i = tail; i < n; ++i)
            frame[i] = ring[i - tail] * window[i];
    });
}

// Adds a windowed frame into the ring at the places windowFrame read it from, so input and output
// stay aligned.
void overlapAdd (const float* frame, int start, int n, const float* window, float* ring) noexcept
{
    runKernel ([&, frame, start, n, window, ring] () {
        const int tail = n - start;
        for (int i = 0; i < tail; ++i)
            ring[start + i] += window[i] * frame[i];
        for (int i = tail; i < n; ++i)
            ring[i - tail] += window[i] * frame[i];
    });
}
} // namespace

void PhaseVocoder::analyse (const std::complex<float>* bins, float* magnitudes, float* frequencies) noexcept
{
    analyseBins (bins, lastPhase.data(), magnitudes, frequencies, (int) lastPhase.size(), phaseAdvance, inverseAdvance);
}

void PhaseVocoder::synthesise (const float* magnitudes, const float* frequencies, std::complex<float>* bins) noexcept
{
    synthesiseBins (magnitudes, frequencies, synthesisPhase.data(), bins, (int) synthesisPhase.size(), phaseAdvance);
}

//==============================================================================
SpectralEffect::SpectralEffect() = default;
SpectralEffect::~SpectralEffect() = default;

int SpectralEffect::fftSizeFor (double rate, bool low) noexcept
{
    // The size grows with the rate to hold the bin spacing: about 23.4 Hz at 48, 96 and 192 kHz
    // alike. Low latency cuts the delay to a quarter and makes the bins four times as wide.
    const int n = rate <= 50000.0 ? 2048 : rate <= 100000.0 ? 4096 : 8192;
    return low ? n / 4 : n;
}

juce::NormalisableRange<float> SpectralEffect::centredFrequencyRange (float centre)
{
    return params::centredRange (20.0f, 20000.0f, 0.01f, centre);
}

float SpectralEffect::frameCoefficientFor (int hop, double rate, float seconds) noexcept
{
    const auto framePeriod = (float) ((double) hop / rate);
    // A hop of 512 at 48 kHz lasts 10.7 ms, so 10 ms gives exp (-1.067), about 0.34. The floor
    // prevents a division by zero.
    return std::exp (-framePeriod / std::max (seconds, 0.0001f));
}

float SpectralEffect::frameCoefficient (float seconds) const noexcept
{
    return frameCoefficientFor (hopSize, sampleRate, seconds);
}

void SpectralEffect::negateOddBins (std::complex<float>* bins) const noexcept
{
    // Changes between phases measured from the window's centre and from its start; a second call
    // undoes the first.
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

    for (auto& t : transforms)
        t.prepare ((int) std::lround (std::log2 ((double) n)));

    window.resize ((size_t) n);
    // Dividing by n rather than n - 1 makes the window periodic, which the constant overlap sum
    // below depends on.
    for (int i = 0; i < n; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * twoPi / (float) n);

    for (int c = 0; c < 2; ++c)
    {
        inputFifo[(size_t) c].assign ((size_t) n, 0.0f);
        outputAccumulator[(size_t) c].assign ((size_t) n, 0.0f);
    }

    // A full-scale sine on a bin's centre peaks at N / 4 under this window in an unscaled
    // transform, so it reads as 1.
    magnitudeScale = 4.0f / (float) n;
    // The squared periodic Hann window sums to 1.5 over four frames at a hop of N / 4.
    overlapGain = 2.0f / 3.0f;

    const float synthesisGain = overlapGain * transforms[0].inverseGain();
    analysisWindow.resize ((size_t) n);
    synthesisWindow.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Turned by half a frame to match processFrame: index 0 holds the window's peak and index
        // N / 2 its zero.
        analysisWindow[(size_t) i] = window[(size_t) ((i + n / 2) % n)];
        // Carries the overlap and inverse transform gains too, so overlapAdd needs no scaling of
        // its own.
        synthesisWindow[(size_t) i] = analysisWindow[(size_t) i] * synthesisGain;
    }
    prepared = true;

    // Comes after all sizes are set, since effects size their arrays from numBins and hopSize, and
    // before reset, whose onReset clears those arrays.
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
    if (! prepared)
        return;

    juce::ScopedNoDenormals noDenormals;

    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // In runs that end at a frame boundary or at the end of the rings.
    for (int start = 0; start < numSamples;)
    {
        // Never 0, as both counters stay below their limits. With hopCounter at 500 of 512, a
        // block of 64 splits into 12 samples, a frame and 52 more.
        const int run = juce::jmin (numSamples - start, hopSize - hopCounter, fftSize - writePosition);
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c, start);
            auto* in = inputFifo[(size_t) c].data() + writePosition;
            auto* out = outputAccumulator[(size_t) c].data() + writePosition;
            for (int i = 0; i < run; ++i)
            {
                // The buffer is both input and output, so the input is saved before it is
                // overwritten. The place read is zeroed because overlapAdd only adds; otherwise
                // old output would return a ring's length later.
                in[i] = x[i];
                x[i] = out[i];
                out[i] = 0.0f;
            }
        }

        start += run;
        // Moves on before processFrame runs, which relies on writePosition pointing at the oldest
        // sample.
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

    // The frame is read and written turned by N / 2: the oldest sample, at writePosition, meets window[0] at
    // index N / 2 of the transform. The transform of the turned frame is the plain one with its odd bins negated,
    // so the effect sees phases measured from the window's centre.
    const int n = fftSize;
    // With N = 2048 and writePosition 512, start is 1536: the frame's first 512 places read to the
    // ring's end, and place 1024 reads ring place 512, the oldest sample.
    const int start = (writePosition + n / 2) % n;
    const float* wa = analysisWindow.data();
    const float* ws = synthesisWindow.data();

    for (int c = 0; c < 2; ++c)
    {
        auto& transform = transforms[(size_t) c];
        windowFrame (inputFifo[(size_t) c].data(), start, n, wa, transform.timeData());
        transform.forward();
        frame.channels[(size_t) c] = transform.spectrum();
    }

    // Both spectra are ready by now, since effects may compare the channels. They are altered in
    // place, and the inverse transforms below take them from there.
    processSpectrum (frame);

    for (int c = 0; c < 2; ++c)
    {
        auto& transform = transforms[(size_t) c];
        transform.inverse();
        overlapAdd (transform.timeData(), start, n, ws, outputAccumulator[(size_t) c].data());
    }
}
} // namespace lumvar
