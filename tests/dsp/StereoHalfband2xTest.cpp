/*
 * Runs StereoHalfband2x beside JUCE's half-band polyphase IIR oversampler and requires the same
 * latency and equal samples, first after the up path and again after the down path. This is
 * repeated for mono and stereo, at one rate that is doubled and one that is not.
 */
#include "dsp/StereoHalfband2x.h"

#include <gtest/gtest.h>

#include <random>

namespace lumvar
{
namespace
{
// Blocks of varying length through both, upsampled content replaced by something that differs per sample so the
// down path sees more than the up path's own output.
void compareWithJuce (double rate, int channels)
{
    // 44100 Hz is doubled, so JUCE gets one stage; 96000 Hz is not, and zero stages give a factor
    // of 2^0 = 1.
    const bool doubled = rate < 70000.0;
    constexpr int maxBlock = 512;
    juce::dsp::Oversampling<float> reference (2, doubled ? 1 : 0,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    reference.initProcessing ((size_t) maxBlock);
    StereoHalfband2x ours;
    ours.prepare (doubled, maxBlock);
    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> a (channels, maxBlock), b (channels, maxBlock);
    // Neither object is reset between lengths, so filter state carries from block to block, even
    // through a single sample.
    for (int length : { 512, 17, 1, 300, 512, 64, 511 })
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                a.setSample (c, i, noise (random) * (c == 0 ? 1.0f : 0.25f));
        b.makeCopyOf (a, true);

        juce::dsp::AudioBlock<float> block (a.getArrayOfWritePointers(), (size_t) channels, (size_t) length);
        auto up = reference.processSamplesUp (block);
        // In mono, channels - 1 is 0, so both entries point at the one channel.
        float* io[2] = { b.getWritePointer (0), b.getWritePointer (channels - 1) };
        ours.processUp (io, channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length * ours.factor(); ++i)
            {
                // The up path is compared before both sides receive the same shaped value, so the
                // two down paths start from identical input.
                ASSERT_EQ (ours.upsampled (c)[i], up.getSample (c, i)) << c << " " << i;
                const float shaped = std::tanh (3.0f * up.getSample (c, i));
                up.setSample (c, i, shaped);
                ours.upsampled (c)[i] = shaped;
            }
        reference.processSamplesDown (block);
        ours.processDown (io, channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (b.getSample (c, i), a.getSample (c, i)) << c << " " << i;
    }
}
} // namespace

TEST (StereoHalfband2x, MatchesJucesMaximumQualityIntegerLatencyOversamplerBitForBit)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels");
            compareWithJuce (rate, channels);
        }
}
} // namespace lumvar
