/*
 * Two effects with controllable behaviour for testing code that hosts effects: one delays, scales
 * and offsets its input and counts the calls it gets, the other spoils a block on demand. Tests
 * steer them and read the counters through public fields.
 */
#pragma once

#include "effects/Effect.h"

#include <cmath>
#include <vector>

namespace lumvar::test
{
/** Passes its input through, delayed by a fixed number of samples, optionally scaled. */
class DelayingEffect : public Effect
{
public:
    explicit DelayingEffect (int latencySamples = 0, float gainFactor = 1.0f, double tail = 0.0)
        : latency (latencySamples), gain (gainFactor), tailSeconds (tail) {}

    void prepare (double, int) override
    {
        // The ring has one slot more than the delay. process wraps by latency, so prepare has to
        // run before it, and again after latency changes.
        for (auto& line : lines)
            line.assign ((size_t) latency + 1, 0.0f);
        position = 0;
        ++prepareCount;
    }
    void process (juce::AudioBuffer<float>& buffer) override
    {
        ++processCount;
        const int channels = juce::jmin (2, buffer.getNumChannels());
        int pos = position;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& line = lines[(size_t) ch];
                line[(size_t) pos] = buffer.getSample (ch, i);
                // The next slot is the oldest: with latency 3 the ring has 4 slots, and sample 5,
                // written to slot 1, reads slot 2, which holds sample 2.
                const int readPos = (pos + 1) % (latency + 1);
                buffer.setSample (ch, i, (latency == 0 ? line[(size_t) pos] : line[(size_t) readPos]) * gain + offset);
            }
            pos = (pos + 1) % (latency + 1);
        }
        position = pos;
    }
    void reset() override
    {
        // position can stay where it is, as a ring of zeros reads the same from any slot.
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);
        ++resetCount;
    }
    int getLatencySamples() const override { return latency; }
    double getTailSeconds() const override { return tailSeconds; }
    bool isGenerator() const override { return generator; }

    int latency;
    float gain;
    // Only reported to the caller; process does not act on it.
    double tailSeconds;
    float offset = 0.0f;     // added to every output sample: an output that never decays
    bool generator = false;
    int prepareCount = 0, processCount = 0, resetCount = 0;

private:
    std::vector<float> lines[2];
    int position = 0;
};

/** Emits NaN while poisoned, identity otherwise. */
class PoisonEffect : public Effect
{
public:
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        // A single sample is spoiled: in a block of 512 it is index 256 of channel 0, and the rest
        // passes unchanged.
        if (poisoned)
            buffer.setSample (0, buffer.getNumSamples() / 2, std::nanf (""));
    }
    void reset() override { ++resetCount; }

    bool poisoned = false;
    int resetCount = 0;
};
} // namespace lumvar::test
