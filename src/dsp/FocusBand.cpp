/*
 * Separates a block of up to two channels into a frequency band, left in the buffer, and the
 * remainder, kept in a side buffer, then adds the remainder back after a delay that can match the
 * latency of work done on the band. Each split overwrites the side buffer, so its merge must come
 * before the next split. Filter memories and the ring carry over between blocks until a reset.
 */
#include "dsp/FocusBand.h"

#include <cmath>

namespace lumvar
{
namespace
{
void resizeZeroed (juce::AudioBuffer<float>& buffer, int samples)
{
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != samples)
        buffer.setSize (2, samples);
    buffer.clear();
}
} // namespace

void FocusBand::prepare (double newSampleRate, int maxBlock, int maxDelay)
{
    sampleRate = newSampleRate;
    resizeZeroed (side, juce::jmax (maxBlock, 1));
    // One slot more than the longest delay, because merge writes the current sample before it
    // reads.
    ringLength = juce::jmax (maxDelay, 0) + 1;
    resizeZeroed (ring, ringLength);
    reset();
}

void FocusBand::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
        lowMemory[c] = highMemory[c] = 0.0f;
    ring.clear();
    writePosition = 0;
}

void FocusBand::split (juce::AudioBuffer<float>& buffer, int numSamples, float lowHz, float highHz) noexcept
{
    numSamples = juce::jmin (numSamples, capacity(), buffer.getNumSamples());
    const double nyquistLimit = 0.45 * sampleRate;
    const double low = lowHz < 20.0f ? 20.0 : juce::jmin ((double) lowHz, nyquistLimit);
    // Keeps crossed edges apart: 1000 Hz and 500 Hz give 1000 and 1050.
    const double high = highHz < 1.05 * low ? 1.05 * low : juce::jmin ((double) highHz, nyquistLimit);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const auto aL = (float) std::exp (-twoPi * low / sampleRate);
    const auto aH = (float) std::exp (-twoPi * high / sampleRate);
    const bool useLow = lowHz > lowOff, useHigh = highHz < highOff;

    for (int c = 0; c < juce::jmin (buffer.getNumChannels(), 2); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        auto* s = side.getWritePointer (c);
        float lm = lowMemory[c], hm = highMemory[c];
        for (int n = 0; n < numSamples; ++n)
        {
            const float in = x[n];
            float band = in;
            if (useLow)
            {
                lm = in + aL * (lm - in);
                band = in - lm;
            }
            if (useHigh)
            {
                hm = band + aH * (hm - band);
                band = hm;
            }
            // Taking the remainder by subtraction makes band plus side restore the input to within
            // rounding, whatever the cutoffs.
            s[n] = in - band;
            x[n] = band;
        }
        lowMemory[c] = lm;
        highMemory[c] = hm;
    }
}

void FocusBand::merge (juce::AudioBuffer<float>& buffer, int numSamples, int delaySamples, bool cut) noexcept
{
    numSamples = juce::jmin (numSamples, capacity(), buffer.getNumSamples());
    const int d = juce::jlimit (0, ringLength - 1, delaySamples);
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    for (int n = 0; n < numSamples; ++n)
    {
        // Adding the length first keeps the index from going negative: length 5, position 1, delay
        // 3 reads slot 3.
        const int r = (writePosition + ringLength - d) % ringLength;
        for (int c = 0; c < channels; ++c)
        {
            // Stored even when cut, so the history is current once cut is released.
            ring.setSample (c, writePosition, side.getSample (c, n));
            if (! cut)
                buffer.getWritePointer (c)[n] += ring.getSample (c, r);
        }
        writePosition = (writePosition + 1) % ringLength;
    }
}
} // namespace lumvar
