#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace lumvar::test
{
/** A unit impulse on the chosen channels at sample 0, then silence. */
inline juce::AudioBuffer<float> unitImpulse (int numSamples, int channels = 2, bool right = true)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    b.clear();
    b.setSample (0, 0, 1.0f);
    if (channels > 1 && right)
        b.setSample (1, 0, 1.0f);
    return b;
}

/** White noise at the peak amplitude for the first burst samples, silence after. */
inline juce::AudioBuffer<float> noiseThenSilence (int burst, int numSamples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < burst; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** The RMS of both channels together over each whole second from start. */
inline std::vector<double> rmsPerSecond (const juce::AudioBuffer<float>& b, int start, double sampleRate)
{
    std::vector<double> out;
    const int second = (int) sampleRate;
    for (int from = start; from + second <= b.getNumSamples(); from += second)
    {
        double sum = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = from; i < from + second; ++i)
                sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        out.push_back (std::sqrt (sum / (second * b.getNumChannels())));
    }
    return out;
}

/**
    The reverberation time in the octave band around the centre frequency, by Schroeder's backward integration of
    the squared, band-passed impulse response (both channels summed), from the straight-line fit of the energy decay
    between -5 and -25 dB, extended to 60 dB.
*/
inline double schroederRt60 (const juce::AudioBuffer<float>& response, double sampleRate, double centreHz = 1000.0)
{
    // An octave-wide band-pass (Q = sqrt 2), so that what damping takes off the highs does not count.
    const double w = juce::MathConstants<double>::twoPi * centreHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * std::sqrt (2.0)), a0 = 1.0 + alpha;
    const double b0 = alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;

    const int n = response.getNumSamples();
    std::vector<double> squared ((size_t) n, 0.0);
    for (int ch = 0; ch < response.getNumChannels(); ++ch)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double x = response.getSample (ch, i);
            const double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            squared[(size_t) i] += y * y;
        }
    }
    std::vector<double> energy ((size_t) n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i)
        energy[(size_t) i] = energy[(size_t) i + 1] + squared[(size_t) i];
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const double db = 10.0 * std::log10 (energy[(size_t) i] / energy[0] + 1.0e-300);
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = i / sampleRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);   // dB per second
    return -60.0 / slope;
}

/** The first sample of a channel whose magnitude is above 0, or -1. */
inline int firstNonZero (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (channel, i) != 0.0f)
            return i;
    return -1;
}
} // namespace lumvar::test
