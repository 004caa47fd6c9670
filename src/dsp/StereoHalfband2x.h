#pragma once

#include "dsp/Lanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace lumvar
{
/** Sample for sample what juce::dsp::Oversampling<float> (2, 1, filterHalfBandPolyphaseIIR, true, true) gives, or
    its pass-through with factor 0, for up to two channels. JUCE runs the channels one after the other, each a chain
    of all-passes whose every stage waits for the one before; here both paths of both channels run side by side in
    the lanes of one register. The arithmetic per channel is JUCE's, operation for operation. */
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
        for (auto& row : upState)
            row.fill (0.0f);
        for (auto& row : downState)
            row.fill (0.0f);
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
            withCounts (upStages, [&] (auto delayed, auto extra) { upsampleHeld<decltype (delayed)::value, decltype (extra)::value> (in, n); },
                        [&] { upsample<2> (in, n); });
        else
            upsample<1> (in, n);
        for (auto& row : upState)
            for (auto& v : row)
                juce::dsp::util::snapToZero (v);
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
        // The stereo runs take the fractional delay in their own loop, where its recurrence overlaps theirs.
        bool delayedAlready = false;
        if (channels == 2)
            withCounts (downStages,
                        [&] (auto delayed, auto extra)
                        {
                            delayedAlready = thiran && delayFrac != 0.0f;
                            if (delayedAlready)
                                downsampleHeld<decltype (delayed)::value, decltype (extra)::value, true> (out, n);
                            else
                                downsampleHeld<decltype (delayed)::value, decltype (extra)::value, false> (out, n);
                        },
                        [&] { downsample<2> (out, n); });
        else
            downsample<1> (out, n);
        for (auto& row : downState)
            for (auto& v : row)
                juce::dsp::util::snapToZero (v);
        if (thiran && delayFrac != 0.0f && ! delayedAlready)
        {
            // Both channels in one loop, so that their recurrences overlap.
            float previousIn[2] = { thiranIn[0], thiranIn[1] }, v[2] = { thiranOut[0], thiranOut[1] };
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                {
                    const float x = out[c][i];
                    v[c] = previousIn[c] + alpha * (x - v[c]);
                    previousIn[c] = x;
                    out[c][i] = v[c];
                }
            for (int c = 0; c < channels; ++c)
            {
                thiranIn[(size_t) c] = previousIn[c];
                thiranOut[(size_t) c] = v[c];
            }
        }
        else if (thiran && delayFrac == 0.0f && n > 0)
            for (int c = 0; c < channels; ++c)
            {
                thiranIn[(size_t) c] = out[c][n - 1];
                thiranOut[(size_t) c] = out[c][n - 1];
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

    using Lanes = FloatLanes4;
    /** Row t holds direct-path stage t of the left and right channels, then delayed-path stage t of both. */
    using States = std::array<std::array<float, 4>, maxStages>;

    /** One all-pass stage as JUCE runs it, on every lane at once: each lane's arithmetic is the scalar form's. */
    template <typename T>
    static T stage (T k, T& state, T v) noexcept
    {
        const T y = k * v + state;
        state = v - k * y;
        return y;
    }

    /** Both paths of both channels through their stages, a value per lane as the rows hold them. The direct path
        may have one stage more than the delayed one; that stage runs on its two lanes alone. */
    static void chains (const std::array<float, maxStages>& k, States& state, int stages, float (&v)[4]) noexcept
    {
        const int delayed = stages / 2, direct = stages - delayed;
        Lanes x;
        std::memcpy (&x, v, sizeof x);
        for (int t = 0; t < delayed; ++t)
        {
            const Lanes kt { k[(size_t) t], k[(size_t) t], k[(size_t) (direct + t)], k[(size_t) (direct + t)] };
            Lanes st;
            std::memcpy (&st, state[(size_t) t].data(), sizeof st);
            x = stage (kt, st, x);
            std::memcpy (state[(size_t) t].data(), &st, sizeof st);
        }
        std::memcpy (v, &x, sizeof x);
        for (int t = delayed; t < direct; ++t)
            for (int c = 0; c < 2; ++c)
                v[c] = stage (k[(size_t) t], state[(size_t) t][(size_t) c], v[c]);
    }

    /** One channel's two paths; channel c's lanes of the rows, as chains keeps them. */
    static void chainsOf (int c, const std::array<float, maxStages>& k, States& state, int stages, float& a,
                          float& b) noexcept
    {
        const int delayed = stages / 2, direct = stages - delayed;
        for (int t = 0; t < direct; ++t)
            a = stage (k[(size_t) t], state[(size_t) t][(size_t) c], a);
        for (int t = 0; t < delayed; ++t)
            b = stage (k[(size_t) (direct + t)], state[(size_t) t][(size_t) (2 + c)], b);
    }

    template <int channels>
    void upsample (const float* const* in, int n) noexcept
    {
        float* out[2] = { buffer[0].data(), buffer[1].data() };
        for (int i = 0; i < n; ++i)
        {
            if constexpr (channels == 2)
            {
                float v[4] = { in[0][i], in[1][i], in[0][i], in[1][i] };
                chains (up, upState, upStages, v);
                out[0][2 * i] = v[0];
                out[1][2 * i] = v[1];
                out[0][2 * i + 1] = v[2];
                out[1][2 * i + 1] = v[3];
            }
            else
            {
                float a = in[0][i], b = in[0][i];
                chainsOf (0, up, upState, upStages, a, b);
                out[0][2 * i] = a;
                out[0][2 * i + 1] = b;
            }
        }
    }

    template <int channels>
    void downsample (float* const* out, int n) noexcept
    {
        const float* in[2] = { buffer[0].data(), buffer[1].data() };
        float last[2];
        for (int c = 0; c < channels; ++c)
            last[c] = downDelay[(size_t) c];
        for (int i = 0; i < n; ++i)
        {
            float a[2], b[2];
            if constexpr (channels == 2)
            {
                float v[4] = { in[0][2 * i], in[1][2 * i], in[0][2 * i + 1], in[1][2 * i + 1] };
                chains (down, downState, downStages, v);
                a[0] = v[0];
                a[1] = v[1];
                b[0] = v[2];
                b[1] = v[3];
            }
            else
            {
                a[0] = in[0][2 * i];
                b[0] = in[0][2 * i + 1];
                chainsOf (0, down, downState, downStages, a[0], b[0]);
            }
            for (int c = 0; c < channels; ++c)
            {
                out[c][i] = (last[c] + a[c]) * 0.5f;
                last[c] = b[c];
            }
        }
        for (int c = 0; c < channels; ++c)
            downDelay[(size_t) c] = last[c];
    }

    /** Calls held with the delayed path's stage count and the direct path's extra stage as constants where the
        count is one the held loops cover, else fallback. */
    template <typename Held, typename Fallback>
    static void withCounts (int stages, Held&& held, Fallback&& fallback) noexcept
    {
        const int delayed = stages / 2, extra = stages - 2 * delayed;
        const auto pick = [&] (auto d)
        {
            if (extra != 0)
                held (d, std::integral_constant<int, 1> {});
            else
                held (d, std::integral_constant<int, 0> {});
        };
        switch (delayed)
        {
            case 1: pick (std::integral_constant<int, 1> {}); break;
            case 2: pick (std::integral_constant<int, 2> {}); break;
            case 3: pick (std::integral_constant<int, 3> {}); break;
            case 4: pick (std::integral_constant<int, 4> {}); break;
            case 5: pick (std::integral_constant<int, 5> {}); break;
            case 6: pick (std::integral_constant<int, 6> {}); break;
            case 7: pick (std::integral_constant<int, 7> {}); break;
            case 8: pick (std::integral_constant<int, 8> {}); break;
            default: fallback(); break;
        }
    }

    /** chains over a run of samples with the stage counts fixed, the stage memories held in registers for the run:
        through the rows each would wait on a store and a load every sample. The same operations, lane for lane. */
    template <int delayed, int extra>
    struct HeldChains
    {
        HeldChains (const std::array<float, maxStages>& k, const States& state) noexcept
        {
            constexpr int direct = delayed + extra;
            for (int t = 0; t < delayed; ++t)
            {
                kt[t] = Lanes { k[(size_t) t], k[(size_t) t], k[(size_t) (direct + t)], k[(size_t) (direct + t)] };
                std::memcpy (&st[t], state[(size_t) t].data(), sizeof (Lanes));
            }
            if constexpr (extra != 0)
            {
                kx = k[(size_t) delayed];
                sx[0] = state[(size_t) delayed][0];
                sx[1] = state[(size_t) delayed][1];
            }
        }
        forcedinline void operator() (float (&v)[4]) noexcept
        {
            Lanes x;
            std::memcpy (&x, v, sizeof x);
            for (int t = 0; t < delayed; ++t)
                x = stage (kt[t], st[t], x);
            std::memcpy (v, &x, sizeof x);
            if constexpr (extra != 0)
                for (int c = 0; c < 2; ++c)
                    v[c] = stage (kx, sx[c], v[c]);
        }
        void storeInto (States& state) const noexcept
        {
            for (int t = 0; t < delayed; ++t)
                std::memcpy (state[(size_t) t].data(), &st[t], sizeof (Lanes));
            if constexpr (extra != 0)
            {
                state[(size_t) delayed][0] = sx[0];
                state[(size_t) delayed][1] = sx[1];
            }
        }
        Lanes kt[(size_t) delayed], st[(size_t) delayed];
        float kx = 0.0f, sx[2] {};
    };

    template <int delayed, int extra>
    void upsampleHeld (const float* const* in, int n) noexcept
    {
        float* out[2] = { buffer[0].data(), buffer[1].data() };
        HeldChains<delayed, extra> held (up, upState);
        for (int i = 0; i < n; ++i)
        {
            float v[4] = { in[0][i], in[1][i], in[0][i], in[1][i] };
            held (v);
            out[0][2 * i] = v[0];
            out[1][2 * i] = v[1];
            out[0][2 * i + 1] = v[2];
            out[1][2 * i + 1] = v[3];
        }
        held.storeInto (upState);
    }

    /** With fractional: the Thiran step of processDown on each output as it comes, the same operations. */
    template <int delayed, int extra, bool fractional>
    void downsampleHeld (float* const* out, int n) noexcept
    {
        const float* in[2] = { buffer[0].data(), buffer[1].data() };
        HeldChains<delayed, extra> held (down, downState);
        float last[2] = { downDelay[0], downDelay[1] };
        float previousIn[2] = { thiranIn[0], thiranIn[1] }, previousOut[2] = { thiranOut[0], thiranOut[1] };
        for (int i = 0; i < n; ++i)
        {
            float v[4] = { in[0][2 * i], in[1][2 * i], in[0][2 * i + 1], in[1][2 * i + 1] };
            held (v);
            for (int c = 0; c < 2; ++c)
            {
                const float x = (last[c] + v[c]) * 0.5f;
                last[c] = v[2 + c];
                if constexpr (fractional)
                {
                    previousOut[c] = previousIn[c] + alpha * (x - previousOut[c]);
                    previousIn[c] = x;
                    out[c][i] = previousOut[c];
                }
                else
                {
                    out[c][i] = x;
                }
            }
        }
        held.storeInto (downState);
        downDelay = { last[0], last[1] };
        if constexpr (fractional)
        {
            thiranIn = { previousIn[0], previousIn[1] };
            thiranOut = { previousOut[0], previousOut[1] };
        }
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
