/*
 * Divides a buffer into a band, left in place for an effect, and a side part held back by
 * FocusBand, then joins the two and compares the result with the input. Each block needs split
 * before merge, because merge adds back what that split held, unless cut asks for the band alone.
 * The helpers run this pair block by block over a whole signal. The tests cover open and real
 * corners, a delayed band, mono, and a block longer than the prepared capacity.
 */
#include "dsp/FocusBand.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double fs = 48000.0;

// Only the first channels are compared, so b must have at least as many channels and samples as a.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels = 2)
{
    float m = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            m = std::max (m, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return m;
}

/** Split, leave the band alone (or scale it), merge: what an effect that does nothing (or only gains) gives. */
juce::AudioBuffer<float> roundTrip (FocusBand& band, const juce::AudioBuffer<float>& input, float low, float high,
                                    int delay, bool cut, int block = 512)
{
    auto out = input;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        // The last block may be short: 24000 samples in blocks of 512 give 46 full ones and a
        // final 448.
        const int n = std::min (block, out.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        band.split (view, n, low, high);
        band.merge (view, n, delay, cut);
    }
    return out;
}

// Power gain in dB on channel 0. Only samples 12000 to 23999 are summed, which keeps the filters'
// start-up out of the ratio. The band must already be prepared.
double gainAt (FocusBand& band, double hz, float low, float high, bool cut)
{
    band.reset();
    const auto in = makeSignal (Signal::sine, 24000, fs, hz, 0.5f);
    const auto out = roundTrip (band, in, low, high, 0, cut);
    double a = 0.0, b = 0.0;
    for (int i = 12000; i < 24000; ++i)
    {
        a += in.getSample (0, i) * in.getSample (0, i);
        b += out.getSample (0, i) * out.getSample (0, i);
    }
    return 10.0 * std::log10 (b / a);
}
} // namespace

TEST (FocusBand, OpenCornersLeaveTheBufferBitIdentical)
{
    FocusBand band;
    band.prepare (fs, 512, 100);
    const auto input = makeSignal (Signal::noise, 4096, fs, 0.0, 0.8f);
    // Corners a little inside the range, such as 20.5 and 19999 Hz, must count as open too; the
    // delay of 37 must then shift nothing.
    for (const auto& [low, high] : { std::pair { 20.0f, 20000.0f }, std::pair { 20.5f, 19999.0f }, std::pair { 5.0f, 24000.0f } })
        for (int delay : { 0, 37 })
        {
            SCOPED_TRACE (juce::String (low) + " .. " + juce::String (high) + " Hz, delay " + juce::String (delay));
            const auto out = roundTrip (band, input, low, high, delay, false);
            EXPECT_EQ (maxDifference (out, input), 0.0f);
        }
}

TEST (FocusBand, SplitThenMergeRestoresTheInputAndCutLeavesTheBand)
{
    FocusBand band;
    band.prepare (fs, 512, 64);
    const auto input = makeSignal (Signal::noise, 8192, fs, 0.0, 0.8f);
    // The last pair has its low corner above the high one; the two parts must still add up to the
    // input.
    for (const auto& [low, high] : { std::pair { 300.0f, 3000.0f }, std::pair { 20.0f, 800.0f }, std::pair { 2000.0f, 20000.0f },
                                     std::pair { 5000.0f, 100.0f } })
    {
        SCOPED_TRACE (juce::String (low) + " .. " + juce::String (high) + " Hz");
        band.reset();
        EXPECT_LE (maxDifference (roundTrip (band, input, low, high, 0, false), input), 1.0e-6f);
    }

    // With cut, a tone in the band passes and tones outside it fall away at 6 dB per octave.
    EXPECT_NEAR (gainAt (band, 1000.0, 300.0f, 3000.0f, true), -0.9, 0.6);
    // 40 Hz lies about 2.9 octaves below 300 Hz, so roughly 17.5 dB down at that slope; 16 kHz
    // lies 2.4 octaves above 3 kHz, roughly 14.5 dB down.
    EXPECT_LT (gainAt (band, 40.0, 300.0f, 3000.0f, true), -16.0);
    EXPECT_LT (gainAt (band, 16000.0, 300.0f, 3000.0f, true), -12.0);
    EXPECT_NEAR (gainAt (band, 40.0, 300.0f, 3000.0f, false), 0.0, 1.0e-3);
}

TEST (FocusBand, MergeDelaysTheSidePartAndClampsTheDelayToTheRing)
{
    // An effect delaying the band by d, merged with the side part delayed by d: the whole is the input delayed by d.
    constexpr int ring = 40;
    FocusBand band;
    band.prepare (fs, 256, ring);
    const auto input = makeSignal (Signal::noise, 2048, fs, 0.0, 0.5f);
    for (int delay : { 7, ring, ring + 30 })
    {
        SCOPED_TRACE (delay);
        // The delay that should result: 7 and 40 stay as they are, while 70 is held to 40.
        const int d = std::min (delay, ring);
        band.reset();
        auto out = input;
        juce::AudioBuffer<float> history (2, 4096);
        history.clear();
        for (int start = 0; start < out.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, 256);
            band.split (view, 256, 500.0f, 5000.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    // Samples are stored at their absolute position before the delayed read, so
                    // the delay reaches back across block edges; the first d outputs are silence.
                    history.setSample (ch, start + i, view.getSample (ch, i));
                    view.setSample (ch, i, start + i >= d ? history.getSample (ch, start + i - d) : 0.0f);
                }
            // The unclamped delay is passed on purpose, so that merge has to limit it itself.
            band.merge (view, 256, delay, false);
        }
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = d; i < out.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - input.getSample (ch, i - d)));
        EXPECT_LE (worst, 1.0e-6f);
    }
}

TEST (FocusBand, MonoUsesTheFirstChannelAndLongBlocksNeverOverrun)
{
    FocusBand stereo, mono;
    stereo.prepare (fs, 512, 0);
    mono.prepare (fs, 512, 0);
    const auto input = makeSignal (Signal::noise, 2048, fs, 0.0, 0.5f);
    juce::AudioBuffer<float> single (1, 2048);
    single.copyFrom (0, 0, input, 0, 0, 2048);
    const auto a = roundTrip (stereo, input, 400.0f, 4000.0f, 0, true);
    const auto b = roundTrip (mono, single, 400.0f, 4000.0f, 0, true);
    EXPECT_EQ (maxDifference (a, b, 1), 0.0f);

    // A block beyond the capacity: the samples past it are left whole, nothing is written past the buffers.
    FocusBand small;
    small.prepare (fs, 64, 0);
    EXPECT_EQ (small.capacity(), 64);
    auto block = input;
    // Created after the input is copied, so that copy's allocation is not counted.
    ScopedAllocationCounter allocations;
    small.split (block, 2048, 400.0f, 4000.0f);
    small.merge (block, 2048, 0, true);
    EXPECT_EQ (allocations.count(), 0u);
    for (int i = 64; i < 2048; ++i)
        ASSERT_EQ (block.getSample (0, i), input.getSample (0, i)) << i;
}
