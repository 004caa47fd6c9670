#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>

namespace lumvar
{
/** Two 2x polyphase IIR half-band stages for up to two channels, and the per-block ramp a curve is driven by:
    its values at the block's start and end, interpolated per upsampled sample. */
class Oversampler4x
{
public:
    Oversampler4x()
        : oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false)
    {
    }

    static constexpr int factor = 4;

    void prepare (int maxBlock)
    {
        oversampler.initProcessing ((size_t) juce::jmax (1, maxBlock));
        oversampler.reset();
        latency = (int) std::lround (oversampler.getLatencyInSamples());
    }

    void reset() noexcept { oversampler.reset(); }
    int latencySamples() const noexcept { return latency; }

    /** Runs fn (channel, upsampled samples, count) on the first `channels` channels of the block at four times the
        rate, in place. */
    template <typename Fn>
    void process (juce::AudioBuffer<float>& buffer, int channels, Fn&& fn)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels,
                                            (size_t) buffer.getNumSamples());
        auto up = oversampler.processSamplesUp (block);
        for (int ch = 0; ch < channels; ++ch)
            fn (ch, up.getChannelPointer ((size_t) ch), (int) up.getNumSamples());
        oversampler.processSamplesDown (block);
    }

private:
    juce::dsp::Oversampling<float> oversampler;
    int latency = 0;
};

/** A linear ramp's value between its start a and its end b over n upsampled samples: a + (b - a) x (j + 1) / n. */
inline float rampAt (float a, float b, int j, int n) noexcept { return a + (b - a) * ((float) (j + 1) / (float) n); }
} // namespace lumvar
