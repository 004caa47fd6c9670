#include "effects/spectral/SpectralRemap.h"

#include <cmath>

namespace lumvar
{
SpectralRemap::SpectralRemap (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows)
    : params (engine, prefix, rows)
{
}

void SpectralRemap::onPrepare()
{
    const auto bins = (size_t) numBins;
    for (auto& b : previousBins)
        b.assign (bins, {});
    magnitudes.assign (bins, 0.0f);
    inputBins.assign (bins, {});
    outputBins.assign (bins, {});
    for (auto& b : lastOutputBins)
        b.assign (bins, {});
    peaks.clear();
    peaks.reserve (bins);
}

void SpectralRemap::onReset()
{
    for (auto& b : previousBins)
        std::fill (b.begin(), b.end(), std::complex<float>());
    for (auto& b : lastOutputBins)
        std::fill (b.begin(), b.end(), std::complex<float>());
}

void SpectralRemap::processSpectrum (SpectralFrame& frame)
{
    const bool active = updateMapping (frame);
    for (int c = 0; c < frame.numChannels; ++c)
    {
        auto* bins = frame.channels[(size_t) c];
        auto& previous = previousBins[(size_t) c];
        if (active)
            remapChannel (bins, previous, lastOutputBins[(size_t) c]);
        else
            // Every frame, so that the phase differences stay current while the frame passes through.
            std::copy (bins, bins + numBins, previous.begin());
    }
}

void SpectralRemap::remapChannel (std::complex<float>* bins, std::vector<std::complex<float>>& previousFrame,
                                  std::vector<std::complex<float>>& lastOutput) noexcept
{
    const float nyquist = (float) sampleRate * 0.5f;
    const float advance = (float) hopSize * 6.2831855f / (float) fftSize;
    const float inverseAdvance = (float) fftSize / ((float) hopSize * 6.2831855f);
    const int last = numBins - 1;

    std::copy (bins, bins + numBins, inputBins.begin());
    for (int k = 0; k < numBins; ++k)
        magnitudes[(size_t) k] = std::sqrt (std::norm (inputBins[(size_t) k]));
    std::fill (outputBins.begin(), outputBins.end(), std::complex<float>());
    peaks.clear();

    float inputEnergy = 0.0f;
    for (int k = 0; k < numBins; ++k)
    {
        inputEnergy += std::norm (inputBins[(size_t) k]);
        const float m = magnitudes[(size_t) k];
        // A plateau counts once, at its left end.
        if (k > 0 && k < last && m > 1.0e-9f && m > magnitudes[(size_t) k - 1] && m >= magnitudes[(size_t) k + 1])
            peaks.push_back (k);
    }

    int regionStart = 0;
    for (size_t j = 0; j < peaks.size(); ++j)
    {
        const int p = peaks[j];
        int regionEnd = last;
        if (j + 1 < peaks.size())
        {
            // Ends at the valley between this peak and the next; when the valley is the peak itself, just before the next.
            const int q = peaks[j + 1];
            int least = p;
            for (int l = p + 1; l < q; ++l)
                if (magnitudes[(size_t) l] < magnitudes[(size_t) least])
                    least = l;
            regionEnd = least == p ? q - 1 : least;
        }

        // The phase change since the last frame against the one expected of bin p; silence before reads as phase 0.
        const auto& before = previousFrame[(size_t) p];
        const auto change = inputBins[(size_t) p] * std::conj (std::norm (before) > 0.0f ? before : std::complex<float> (1.0f));
        const float d = std::atan2 (change.imag(), change.real()) - (float) p * advance;
        const float frequency = wrapPhase (d) * inverseAdvance + (float) p;

        const float target = mapFrequency (frequency * binHz);
        if (target > 0.0f && target < nyquist)
        {
            const float o = target / binHz;
            const int index = std::min ((int) std::nearbyint (o), last);
            const auto& peakBin = inputBins[(size_t) p];
            // The phase of the last output at the new bin, taken only where a peak lands (atan2 of zero is 0).
            const auto& previous = lastOutput[(size_t) index];
            const float theta = o * advance + std::atan2 (previous.imag(), previous.real())
                                - std::atan2 (peakBin.imag(), peakBin.real());
            const std::complex<float> turn (std::cos (theta), std::sin (theta));
            for (int l = regionStart; l <= regionEnd; ++l)
            {
                const int m = index + (l - p);
                if (m >= 0 && m < numBins)
                    outputBins[(size_t) m] += inputBins[(size_t) l] * turn;
            }
        }
        regionStart = regionEnd + 1;
    }

    float outputEnergy = 0.0f;
    for (const auto& b : outputBins)
        outputEnergy += std::norm (b);
    // Regions piled onto the same bins may add up; the frame only ever keeps or loses level.
    const float gain = outputEnergy > inputEnergy && outputEnergy > 0.0f ? std::sqrt (inputEnergy / outputEnergy) : 1.0f;

    for (int m = 0; m < numBins; ++m)
        bins[m] = outputBins[(size_t) m] * gain;
    std::copy (outputBins.begin(), outputBins.end(), lastOutput.begin());
    std::copy (inputBins.begin(), inputBins.end(), previousFrame.begin());
}
} // namespace lumvar
