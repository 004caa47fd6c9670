/*
 * Delays up to two channels in place by pushing each sample into a JUCE delay line and popping the
 * delayed one, with prepare fixing the capacity that setDelay clamps to.
 */
#include "dsp/LatencyDelay.h"

namespace lumvar
{
void LatencyDelay::prepare (double sampleRate, int maxBlock, int maxDelay)
{
    capacity = juce::jmax (maxDelay, 1);
    // One extra slot: the line pushes before it pops, so a delay of `capacity` needs capacity + 1 samples.
    line.setMaximumDelayInSamples (capacity + 1);
    line.prepare ({ sampleRate, (juce::uint32) juce::jmax (maxBlock, 1), 2 });
    // A delay set earlier survives a new prepare, cut to its capacity: 500 becomes 256 when
    // maxDelay is 256.
    delay = juce::jlimit (0, capacity, delay);
    line.setDelay ((float) delay);
}

void LatencyDelay::setDelay (int samples)
{
    delay = juce::jlimit (0, capacity, samples);
    line.setDelay ((float) delay);
}

void LatencyDelay::reset() { line.reset(); }

void LatencyDelay::process (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (delay == 0)
        return;
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // With a delay of 2, inputs 1, 2, 3 come out as 0, 0, 1 after a reset.
            line.pushSample (ch, data[i]);
            data[i] = line.popSample (ch);
        }
    }
}
} // namespace lumvar
