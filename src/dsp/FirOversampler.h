#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <vector>

namespace lumvar
{
/**
    Two-channel oversampling by 1, 2 or 4 through the equiripple half-band FIR stages juce::dsp::Oversampling
    designs at maximum quality with integer latency, giving the same samples to the bit. Each output sample adds
    the same products in the same order; the sums run across a block's samples instead of along the taps, so the
    loops vectorise and no state is shifted per sample.
*/
class FirOversampler
{
public:
    /** order: 0 (no oversampling), 1 (2x) or 2 (4x). */
    explicit FirOversampler (int order)
    {
        for (int n = 0; n < std::clamp (order, 0, 2); ++n)
        {
            const float twUp = 0.10f * (n == 0 ? 0.5f : 1.0f), twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
            stages.emplace_back (twUp, -90.0f + 10.0f * (float) n, twDown, -75.0f + 10.0f * (float) n);
        }
    }

    void initProcessing (size_t maxBlock)
    {
        size_t n = maxBlock;
        for (auto& s : stages)
        {
            s.prepare ((int) n);
            n *= 2;
        }
        passthrough.setSize (2, (int) maxBlock, false, true, true);
        delay.prepare ({ 0.0, (juce::uint32) maxBlock, 2 });

        float latency = 0.0f;
        float order = 1.0f;
        for (auto& s : stages)
        {
            order *= 2.0f;
            latency += s.latency() / order;
        }
        fractionalDelay = 1.0f - (latency - std::floor (latency));
        if (fractionalDelay == 1.0f)
            fractionalDelay = 0.0f;
        else if (fractionalDelay < 0.618f)
            fractionalDelay += 1.0f;
        delay.setDelay (fractionalDelay);
        uncompensatedLatency = latency;
        reset();
    }

    void reset() noexcept
    {
        for (auto& s : stages)
            s.reset();
        delay.reset();
    }

    float getLatencyInSamples() const noexcept { return uncompensatedLatency + fractionalDelay; }
    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << stages.size(); }

    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept
    {
        const int channels = (int) std::min<size_t> (input.getNumChannels(), 2);
        int n = (int) input.getNumSamples();
        if (stages.empty())
        {
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (input.getChannelPointer ((size_t) ch), n, passthrough.getWritePointer (ch));
            return juce::dsp::AudioBlock<float> (passthrough).getSubBlock (0, (size_t) n);
        }
        // As in the library, the stages after the first run both channels of the buffer before them.
        const float* from[2] { nullptr, nullptr };
        for (int ch = 0; ch < channels; ++ch)
            from[ch] = input.getChannelPointer ((size_t) ch);
        for (size_t k = 0; k < stages.size(); ++k)
        {
            auto& s = stages[k];
            for (int ch = 0; ch < (k == 0 ? channels : 2); ++ch)
                s.up (ch, k == 0 ? from[ch] : stages[k - 1].buffer.getReadPointer (ch), n);
            n *= 2;
        }
        return juce::dsp::AudioBlock<float> (stages.back().buffer).getSubBlock (0, (size_t) n);
    }

    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
    {
        const int channels = (int) std::min<size_t> (output.getNumChannels(), 2);
        const int n = (int) output.getNumSamples();
        if (stages.empty())
        {
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (passthrough.getReadPointer (ch), n, output.getChannelPointer ((size_t) ch));
        }
        else
        {
            for (int k = (int) stages.size() - 1; k >= 0; --k)
            {
                const int length = n << k;
                for (int ch = 0; ch < (k == 0 ? channels : 2); ++ch)
                {
                    float* target = k > 0 ? stages[(size_t) k - 1].buffer.getWritePointer (ch) : output.getChannelPointer ((size_t) ch);
                    stages[(size_t) k].down (ch, stages[(size_t) k].buffer.getReadPointer (ch), target, length);
                }
            }
        }
        if (fractionalDelay > 0.0f)
        {
            auto context = juce::dsp::ProcessContextReplacing<float> (output);
            delay.process (context);
        }
    }

private:
    struct Stage
    {
        std::vector<float> firUp, firDown;
        int nUp = 0, nDown = 0;
        juce::AudioBuffer<float> buffer;   // this stage's output at its doubled rate
        // Per channel: the inputs of the up filter (already doubled) and the even and odd inputs of the down filter,
        // each with the history the taps reach back to in front of the block.
        std::vector<float> upLine[2], downEven[2], downOdd[2];
        std::vector<float> sums;

        Stage (float twUp, float dbUp, float twDown, float dbDown)
        {
            const auto up = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (twUp, dbUp);
            const auto down = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (twDown, dbDown);
            nUp = (int) up->getFilterOrder() + 1;
            nDown = (int) down->getFilterOrder() + 1;
            firUp.assign (up->getRawCoefficients(), up->getRawCoefficients() + nUp);
            firDown.assign (down->getRawCoefficients(), down->getRawCoefficients() + nDown);
        }

        float latency() const noexcept { return (float) (nUp - 1 + nDown - 1) * 0.5f; }
        int historyUp() const noexcept { return (nUp - 1) / 2; }
        int historyDown() const noexcept { return (nDown - 1) / 2; }
        int oddDelay() const noexcept { return nDown / 4 + 1; }

        void prepare (int maxBlock)
        {
            buffer.setSize (2, 2 * maxBlock, false, true, true);
            for (int ch = 0; ch < 2; ++ch)
            {
                upLine[ch].assign ((size_t) (historyUp() + maxBlock), 0.0f);
                downEven[ch].assign ((size_t) (historyDown() + maxBlock), 0.0f);
                downOdd[ch].assign ((size_t) (oddDelay() + maxBlock), 0.0f);
            }
            sums.assign ((size_t) maxBlock, 0.0f);
        }

        void reset() noexcept
        {
            buffer.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (auto* v : { &upLine[ch], &downEven[ch], &downOdd[ch] })
                    std::fill (v->begin(), v->end(), 0.0f);
        }

        /** The even taps' part of n outputs: output i sees line[i + m] as its newest input and line[i] as its
            oldest, and adds the mirrored pairs from the outside in, as the library's loop does. */
        const float* symmetricSums (const float* line, int m, int half, const float* fir, int n) noexcept
        {
            float* __restrict s = sums.data();
            std::fill_n (s, n, 0.0f);
            for (int k = 0; k < half; k += 2)
            {
                const float c = fir[k];
                const float* a = line + k / 2;
                const float* b = line + m - k / 2;
                for (int i = 0; i < n; ++i)
                    s[i] += (a[i] + b[i]) * c;
            }
            return s;
        }

        /** n input samples to 2n in buffer's channel ch. */
        void up (int ch, const float* in, int n) noexcept
        {
            const int m = historyUp(), half = nUp / 2;
            float* line = upLine[ch].data();
            for (int i = 0; i < n; ++i)
                line[m + i] = 2.0f * in[i];
            const float* s = symmetricSums (line, m, half, firUp.data(), n);
            float* out = buffer.getWritePointer (ch);
            const float centre = firUp[(size_t) half];
            const int middle = (half + 1) / 2;
            for (int i = 0; i < n; ++i)
            {
                out[2 * i] = s[i];
                out[2 * i + 1] = line[i + middle] * centre;
            }
            std::copy (line + n, line + n + m, line);
        }

        /** 2n samples at this stage's rate to n at the rate below. */
        void down (int ch, const float* in, float* out, int n) noexcept
        {
            const int m = historyDown(), half = nDown / 2, odd = oddDelay();
            float* even = downEven[ch].data();
            float* late = downOdd[ch].data();
            for (int i = 0; i < n; ++i)
            {
                even[m + i] = in[2 * i];
                late[odd + i] = in[2 * i + 1];
            }
            const float* s = symmetricSums (even, m, half, firDown.data(), n);
            const float centre = firDown[(size_t) half];
            for (int i = 0; i < n; ++i)
                out[i] = s[i] + late[i] * centre;
            std::copy (even + n, even + n + m, even);
            std::copy (late + n, late + n + odd, late);
        }
    };

    std::vector<Stage> stages;
    juce::AudioBuffer<float> passthrough;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> delay { 8 };
    float fractionalDelay = 0.0f, uncompensatedLatency = 0.0f;
};
} // namespace lumvar
