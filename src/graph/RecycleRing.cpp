/*
 * Keeps the last 32 samples of two channels and mixes them back in through a ramped gain. For each
 * sub-block, feed reads from the write position and capture then overwrites those same slots and
 * moves on, so both need the same length, in that order.
 */
#include "graph/RecycleRing.h"

#include <cmath>
#include <cstring>

namespace lumvar
{
void RecycleRing::prepare (double sampleRate)
{
    amountRamp.reset ((int) std::floor (0.05 * sampleRate));
    amountRamp.setCurrentAndTargetValue (amountRamp.getTargetValue());
    clear();
}

void RecycleRing::clear() noexcept
{
    std::memset (ring, 0, sizeof (ring));
    writePosition = 0;
}

void RecycleRing::setAmount (float amount) noexcept
{
    amountRamp.setTargetValue (juce::jlimit (0.0f, maxAmount, amount));
    const bool wasActive = active;
    active = amountRamp.getTargetValue() > 0.0f || amountRamp.isSmoothing();
    // Clearing on this edge keeps the next start from replaying sound stored before the stop.
    if (wasActive && ! active)
        clear();
}

float RecycleRing::softLimit (float x) noexcept
{
    // An input of -1.5 gives about -1.46, and no finite input exceeds magnitude 2. NaN fails the
    // comparison and passes through.
    return std::abs (x) > 1.0f ? std::copysign (1.0f + std::tanh (std::abs (x) - 1.0f), x) : x;
}

void RecycleRing::feed (juce::AudioBuffer<float>& block, int start, int numSamples) noexcept
{
    const int channels = juce::jmin (2, block.getNumChannels());
    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per sample, outside the channel loop, so both channels share one gain.
        const float g = amountRamp.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            block.addSample (ch, start + i, softLimit (g * ring[ch][(writePosition + i) % length]));
    }
}

void RecycleRing::capture (const juce::AudioBuffer<float>& block, int start, int numSamples) noexcept
{
    const int channels = juce::jmin (2, block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
        for (int k = 0; k < numSamples; ++k)
            ring[ch][(writePosition + k) % length] = block.getSample (ch, start + k);
    writePosition = (writePosition + numSamples) % length;
}
} // namespace lumvar
