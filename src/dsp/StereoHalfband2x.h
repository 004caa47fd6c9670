#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace lumvar
{
/** Sample for sample what juce::dsp::Oversampling<float> (2, 1, filterHalfBandPolyphaseIIR, true, true) gives, or
    its pass-through with factor 0, for up to two channels. JUCE runs the channels one after the other, each a chain
    of all-passes whose every stage waits for the one before; here both channels' chains are interleaved, so the
    processor overlaps them. The arithmetic per channel is JUCE's, operation for operation. */
class StereoHalfband2x
{
public:
    static constexpr int maxStages = 16;

    /** doubled: a 2x stage; otherwise the samples pass as they are. Allocates. */
    void prepare (bool doubled, int maxBlock)
    {
        twice = doubled;
        capacity = std::max (1, maxBlock);
        for (auto& b : buffer)
            b.assign ((size_t) (2 * capacity), 0.0f);
        upStages = downStages = 0;
        latency = 0.0f;
        thiran = false;
        if (twice)
        {
            // The maximum-quality first stage of juce::dsp::Oversampling.
            design (0.10f * 0.5f, -90.0f, up, upStages);
            design (0.12f * 0.5f, -75.0f, down, downStages);
            juce::dsp::Oversampling<float> uncompensated (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                          true, false);
            // The fractional delay that rounds the latency up to whole samples, as JUCE works it out.
            const float stageLatency = uncompensated.getLatencyInSamples();
            float delay = 1.0f - (stageLatency - std::floor (stageLatency));
            if (delay == 1.0f)
                delay = 0.0f;
            else if (delay < 0.618f)
                delay += 1.0f;
            latency = stageLatency + delay;
            const int whole = (int) std::floor (delay);
            delayFrac = delay - (float) whole;
            if (delayFrac < 0.618f && whole >= 1)
                ++delayFrac;
            // A whole-sample remainder never arises from these filters; the Thiran step below assumes none.
            jassert (whole <= 1);
            thiran = delay > 0.0f;
            alpha = (1.0f - delayFrac) / (1.0f + delayFrac);
        }
        reset();
    }

    void reset() noexcept
    {
        for (auto& c : upState)
            c.fill (0.0f);
        for (auto& c : downState)
            c.fill (0.0f);
        downDelay = {};
        thiranIn = {};
        thiranOut = {};
    }

    float getLatencyInSamples() const noexcept { return latency; }
    int factor() const noexcept { return twice ? 2 : 1; }

    /** Upsamples n <= maxBlock samples of `channels` (1 or 2) channels; returns the upsampled channel c. */
    void processUp (const float* const* in, int channels, int n) noexcept
    {
        jassert (n <= capacity && channels >= 1 && channels <= 2);
        if (! twice)
        {
            for (int c = 0; c < channels; ++c)
                std::copy (in[c], in[c] + n, buffer[(size_t) c].data());
            return;
        }
        if (channels == 2)
            upsample<2> (in, n);
        else
            upsample<1> (in, n);
        for (auto& c : upState)
            for (int s = 0; s < upStages; ++s)
                juce::dsp::util::snapToZero (c[(size_t) s]);
    }

    float* upsampled (int channel) noexcept { return buffer[(size_t) channel].data(); }

    /** Downsamples the upsampled channels back into out (n samples at the base rate). */
    void processDown (float* const* out, int channels, int n) noexcept
    {
        jassert (n <= capacity && channels >= 1 && channels <= 2);
        if (! twice)
        {
            for (int c = 0; c < channels; ++c)
                std::copy (buffer[(size_t) c].data(), buffer[(size_t) c].data() + n, out[c]);
            return;
        }
        if (channels == 2)
            downsample<2> (out, n);
        else
            downsample<1> (out, n);
        for (auto& c : downState)
            for (int s = 0; s < downStages; ++s)
                juce::dsp::util::snapToZero (c[(size_t) s]);
        if (thiran)
            for (int c = 0; c < channels; ++c)
            {
                float* o = out[c];
                float previousIn = thiranIn[(size_t) c], v = thiranOut[(size_t) c];
                for (int i = 0; i < n; ++i)
                {
                    const float x = o[i];
                    v = delayFrac == 0.0f ? x : previousIn + alpha * (x - v);
                    previousIn = x;
                    o[i] = v;
                }
                thiranIn[(size_t) c] = previousIn;
                thiranOut[(size_t) c] = v;
            }
    }

private:
    static void design (float width, float stopDb, std::array<float, maxStages>& k, int& count)
    {
        auto s = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stopDb);
        count = 0;
        for (int i = 0; i < s.directPath.size(); ++i)
            k[(size_t) count++] = s.directPath.getObjectPointer (i)->coefficients[0];
        for (int i = 1; i < s.delayedPath.size(); ++i)
            k[(size_t) count++] = s.delayedPath.getObjectPointer (i)->coefficients[0];
        jassert (count <= maxStages);
    }

    using States = std::array<std::array<float, maxStages>, 2>;

    /** Stages from .. to - 1 of a chain of first-order all-passes on each channel's value, as JUCE runs them. */
    template <int channels>
    static void chain (const std::array<float, maxStages>& k, States& state, int from, int to, float* v) noexcept
    {
        for (int s = from; s < to; ++s)
            for (int c = 0; c < channels; ++c)
            {
                const float y = k[(size_t) s] * v[c] + state[(size_t) c][(size_t) s];
                state[(size_t) c][(size_t) s] = v[c] - k[(size_t) s] * y;
                v[c] = y;
            }
    }

    template <int channels>
    void upsample (const float* const* in, int n) noexcept
    {
        const int delayed = upStages / 2, direct = upStages - delayed;
        float* out[2] = { buffer[0].data(), buffer[1].data() };
        for (int i = 0; i < n; ++i)
        {
            float a[2], b[2];
            for (int c = 0; c < channels; ++c)
                a[c] = b[c] = in[c][i];
            chain<channels> (up, upState, 0, direct, a);
            chain<channels> (up, upState, direct, upStages, b);
            for (int c = 0; c < channels; ++c)
            {
                out[c][2 * i] = a[c];
                out[c][2 * i + 1] = b[c];
            }
        }
    }

    template <int channels>
    void downsample (float* const* out, int n) noexcept
    {
        const int delayed = downStages / 2, direct = downStages - delayed;
        const float* in[2] = { buffer[0].data(), buffer[1].data() };
        float last[2];
        for (int c = 0; c < channels; ++c)
            last[c] = downDelay[(size_t) c];
        for (int i = 0; i < n; ++i)
        {
            float a[2], b[2];
            for (int c = 0; c < channels; ++c)
            {
                a[c] = in[c][2 * i];
                b[c] = in[c][2 * i + 1];
            }
            chain<channels> (down, downState, 0, direct, a);
            chain<channels> (down, downState, direct, downStages, b);
            for (int c = 0; c < channels; ++c)
            {
                out[c][i] = (last[c] + a[c]) * 0.5f;
                last[c] = b[c];
            }
        }
        for (int c = 0; c < channels; ++c)
            downDelay[(size_t) c] = last[c];
    }

    bool twice = false, thiran = false;
    int capacity = 1, upStages = 0, downStages = 0;
    float latency = 0.0f, delayFrac = 0.0f, alpha = 0.0f;
    std::array<float, maxStages> up {}, down {};
    States upState {}, downState {};
    std::array<float, 2> downDelay {}, thiranIn {}, thiranOut {};
    std::array<std::vector<float>, 2> buffer;
};
} // namespace lumvar
