#pragma once

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
/** Whole-sample delay of up to two channels, for latency alignment. */
class LatencyDelay
{
public:
    void prepare (double sampleRate, int maxBlock, int maxDelay);
    void setDelay (int samples);
    int getDelay() const noexcept { return delay; }
    int getCapacity() const noexcept { return capacity; }
    void reset();
    /** In place; nothing happens while the delay is 0. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples);

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line { 2 };
    int capacity = 1;
    int delay = 0;
};
} // namespace lumvar
