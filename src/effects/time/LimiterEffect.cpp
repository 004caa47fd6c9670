#include "effects/time/LimiterEffect.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { input, ceiling, release, enabled, count };

const Row limiterRows[] = {
    //       id         name       start   end      interval skew  default
    number  ("input",   "Input",   0.0f,   24.0f,   0.01f,   1.0f, 0.0f),  // dB
    number  ("ceiling", "Ceiling", -24.0f, 0.0f,    0.01f,   1.0f, -0.3f), // dB
    number  ("release", "Release", 1.0f,   1000.0f, 0.01f,   0.4f, 60.0f), // ms
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (limiterRows) == (size_t) P::count);
} // namespace

void LimiterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Limiter", limiterRows);
}

LimiterEffect::LimiterEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, limiterRows) {}

void LimiterEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lookaheadLength = std::max (2, (int) std::round (0.0015 * newSampleRate));
    const auto length = (size_t) lookaheadLength;
    requiredGain.assign (length, 1.0f);
    smoothedHistory.assign (length, 1.0f);
    for (auto& line : delayLines)
        line.assign (length, 0.0f);
    minimaAge.assign (length, 0);
    minimaValue.assign (length, 1.0f);
    inputGain.reset ((int) std::floor (0.02 * newSampleRate));
    reset();
}

void LimiterEffect::reset()
{
    std::fill (requiredGain.begin(), requiredGain.end(), 1.0f);
    std::fill (smoothedHistory.begin(), smoothedHistory.end(), 1.0f);
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    smoothedGain = 1.0f;
    // The input ramp stands too, so a reset instance plays as a new one.
    inputGain.setCurrentAndTargetValue (dbToGainAbove (params.value (P::input), -100.0f));
    writePosition = 0;
    historySum = lookaheadLength;
    queueHead = queueSize = 0;
    sampleCount = 0;
}

float LimiterEffect::windowMinimum (int position, float gain) noexcept
{
    requiredGain[(size_t) position] = gain;
    const int length = lookaheadLength;
    // Drop the minima that have left the window, then those the new value undercuts.
    while (queueSize > 0 && minimaAge[(size_t) queueHead] <= sampleCount - length)
    {
        queueHead = queueHead + 1 < length ? queueHead + 1 : 0;
        --queueSize;
    }
    while (queueSize > 0)
    {
        int last = queueHead + queueSize - 1;
        if (last >= length)
            last -= length;
        if (minimaValue[(size_t) last] < gain)
            break;
        --queueSize;
    }
    int slot = queueHead + queueSize;
    if (slot >= length)
        slot -= length;
    minimaAge[(size_t) slot] = sampleCount;
    minimaValue[(size_t) slot] = gain;
    ++queueSize;
    ++sampleCount;
    if (sampleCount >= (1 << 30))   // keep the ages small; only differences matter
    {
        for (int k = 0; k < queueSize; ++k)
            minimaAge[(size_t) ((queueHead + k) % length)] -= (1 << 29);
        sampleCount -= (1 << 29);
    }
    // Entries older than the window read as 1 (a fresh window is full of ones).
    return std::min (1.0f, minimaValue[(size_t) queueHead]);
}

void LimiterEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (n == 0 || numSamples == 0 || requiredGain.empty())
        return;

    inputGain.setTargetValue (dbToGainAbove (params.value (P::input), -100.0f));
    const float c = dbToGainAbove (params.value (P::ceiling), -100.0f);
    const float e = std::exp (-1.0f / ((float) sampleRate * params.value (P::release) * 0.001f));
    const int length = lookaheadLength;
    auto* left = buffer.getWritePointer (0);
    auto* right = n > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const int p = writePosition;
        const float g = inputGain.getNextValue();
        const float l = g * left[i];
        const float r = g * (right != nullptr ? right[i] : left[i]);
        const float peak = std::max (std::abs (l), std::abs (r));
        const float m = windowMinimum (p, peak > c ? c / peak : 1.0f);

        if (smoothedGain > m)
            smoothedGain = m;
        else
            smoothedGain += (m - smoothedGain) * (1.0f - e);
        historySum += (double) smoothedGain - (double) smoothedHistory[(size_t) p];
        smoothedHistory[(size_t) p] = smoothedGain;

        const int q = p + 1 < length ? p + 1 : 0;
        const float a = (float) std::min (1.0, historySum / length);
        const float outLeft = a * delayLines[0][(size_t) q];
        const float outRight = delayLines[1][(size_t) q] * a;
        delayLines[0][(size_t) p] = l;
        delayLines[1][(size_t) p] = r;
        writePosition = q;
        left[i] = outLeft;
        if (right != nullptr)
            right[i] = outRight;
    }
}
} // namespace lumvar
