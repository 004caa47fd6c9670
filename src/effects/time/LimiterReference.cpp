/*
 * Limits peaks one sample at a time with a full scan of the look-ahead window. Each input sample
 * is scaled and gives a required gain; the window's minimum drives a smoothed gain, whose average
 * over the window multiplies the delayed signal. The rings share one write position and one
 * length, set in prepare, without which process returns at once.
 */
#include "effects/time/LimiterReference.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
// Takes dB and returns a linear gain.
float decibels (float v) noexcept
{
    return dbToGainAbove (v, -100.0f);
}
} // namespace

LimiterReference::LimiterReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix, { "input", "ceiling", "release" })
{
}

void LimiterReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    length = std::max (2, (int) std::round (0.0015 * newSampleRate));
    requiredGain.assign ((size_t) length, 1.0f);
    smoothedHistory.assign ((size_t) length, 1.0f);
    for (auto& line : delayLines)
        line.assign ((size_t) length, 0.0f);
    inputGain.reset ((int) std::floor (0.02 * newSampleRate));
    reset();
}

void LimiterReference::reset()
{
    std::fill (requiredGain.begin(), requiredGain.end(), 1.0f);
    std::fill (smoothedHistory.begin(), smoothedHistory.end(), 1.0f);
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    smoothedGain = 1.0f;
    inputGain.setCurrentAndTargetValue (decibels (v ("input")));
    writePosition = 0;
    // Must equal the sum of the ring just filled with ones.
    historySum = length;
}

void LimiterReference::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (channels == 0 || buffer.getNumSamples() == 0 || requiredGain.empty())
        return;
    inputGain.setTargetValue (decibels (v ("input")));
    const float c = decibels (v ("ceiling"));
    const float e = std::exp (-1.0f / ((float) sampleRate * v ("release") * 0.001f));
    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const int p = writePosition;
        const float g = inputGain.getNextValue();
        const float l = g * left[i];
        const float r = g * (right != nullptr ? right[i] : left[i]);
        const float peak = std::max (std::abs (l), std::abs (r));
        requiredGain[(size_t) p] = peak > c ? c / peak : 1.0f;
        float m = 1.0f;
        for (float x : requiredGain)
            m = std::min (m, x);
        // Falls at once but rises gradually, and never above m. A peak of 1 under a ceiling of 0.5
        // so holds all the gains averaged for it at 0.5 or less.
        if (smoothedGain > m)
            smoothedGain = m;
        else
            smoothedGain += (m - smoothedGain) * (1.0f - e);
        // The outgoing gain must be subtracted before its slot is overwritten.
        historySum += (double) smoothedGain - (double) smoothedHistory[(size_t) p];
        smoothedHistory[(size_t) p] = smoothedGain;
        // The next slot to be overwritten is the oldest, so the output lags by length - 1 samples:
        // 71 at 48 kHz.
        const int q = p + 1 < length ? p + 1 : 0;
        const float a = (float) std::min (1.0, historySum / length);
        delayLines[0][(size_t) p] = l;
        delayLines[1][(size_t) p] = r;
        left[i] = a * delayLines[0][(size_t) q];
        if (right != nullptr)
            right[i] = delayLines[1][(size_t) q] * a;
        writePosition = q;
    }
}
} // namespace lumvar
