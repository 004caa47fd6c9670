/*
 * Checks the framing that the spectral effects run on, with a twist at amount 0 as carrier so that
 * any difference from a plain delay comes from the framing itself. White noise goes through in
 * uneven calls and must come back late by the reported latency, which equals the FFT size. A
 * recording subclass then pins when frames arrive and how they are numbered after prepare and
 * reset, and the last test pins the range of wrapped phases.
 */
#include "effects/spectral/SpectralTwist.h"
#include "SpectralProbe.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct SizeCase
{
    double rate;
    bool lowLatency;
    int fftSize;
};

// Boundaries included: 50 kHz and 100 kHz still take the smaller size.
const SizeCase sizeCases[] = {
    { 44100.0, false, 2048 }, { 48000.0, false, 2048 }, { 50000.0, false, 2048 },  { 88200.0, false, 4096 },
    { 96000.0, false, 4096 }, { 100000.0, false, 4096 }, { 192000.0, false, 8192 }, { 44100.0, true, 512 },
    { 48000.0, true, 512 },   { 96000.0, true, 1024 },   { 192000.0, true, 2048 },
};
} // namespace

TEST (SpectralFramework, AnUntouchedFrameGivesNoiseBackDelayedByExactlyTheReportedLatency)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz" + (c.lowLatency ? ", low latency" : ""));
        EXPECT_EQ (SpectralEffect::fftSizeFor (c.rate, c.lowLatency), c.fftSize);

        EffectRig rig (pid::twist, 0, c.rate, 512);   // twist at amount 0 leaves every frame as it is
        SpectralTwist twist (rig.engine(), rig.prefix);
        twist.setLowLatency (c.lowLatency);
        twist.prepare (c.rate, 512);
        ASSERT_EQ (twist.getLatencySamples(), c.fftSize);
        EXPECT_DOUBLE_EQ (twist.getTailSeconds(), c.fftSize / c.rate);

        // Three channels: the third passes untouched; odd-sized calls cross the frame boundaries anywhere.
        const int length = 6 * c.fftSize + 3000;
        auto input = whiteNoise (3, length, 0.9f, 11);
        auto output = input;
        for (int start = 0, call = 0; start < length; ++call)
        {
            // Gives call sizes 1, 98, 195 and so on, wrapping to 71 at the seventh call; the
            // result is never 0 and never above the 512 given to prepare.
            const int n = juce::jmin (length - start, 1 + (call * 97) % 512);
            // The view refers to the samples of output, so process works in place while input
            // stays as the reference.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 3, start, n);
            twist.process (view);
            start += n;
        }

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (delayedCopyError (output, input, ch, c.fftSize), 1.0e-4f) << "channel " << ch;
        // Compared at the same index, so this channel must come back exactly and without the
        // delay.
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (output.getSample (2, i), input.getSample (2, i)) << i;
    }
}

TEST (SpectralFramework, TheFirstFrameAfterPrepareOrResetArrivesAfterOneHopAsFrameZero)
{
    struct Recorder : SpectralTwist
    {
        using SpectralTwist::SpectralTwist;
        void processSpectrum (SpectralFrame& frame) override
        {
            indices.push_back (frame.frameIndex);
            SpectralTwist::processSpectrum (frame);
        }
        std::vector<std::int64_t> indices;
    };

    EffectRig rig (pid::twist, 0, 48000.0, 512);
    Recorder r (rig.engine(), rig.prefix);
    r.prepare (48000.0, 512);

    // 511 samples stop one short of the 512-sample hop, a quarter of the 2048-point frame; the
    // single silent sample below completes it.
    auto block = whiteNoise (2, 511, 0.5f, 2);
    r.process (block);
    EXPECT_TRUE (r.indices.empty());
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    r.process (one);
    ASSERT_EQ (r.indices, (std::vector<std::int64_t> { 0 }));

    auto more = whiteNoise (2, 1024, 0.5f, 3);
    r.process (more);
    EXPECT_EQ (r.indices, (std::vector<std::int64_t> { 0, 1, 2 }));

    // Numbering that ran on across the reset would give 3 for the next hop instead of 0.
    r.reset();
    r.indices.clear();
    auto again = whiteNoise (2, 512, 0.5f, 4);
    r.process (again);
    EXPECT_EQ (r.indices, (std::vector<std::int64_t> { 0 }));
}

TEST (SpectralFramework, PhaseWrapsIntoTheHalfOpenCircle)
{
    const float pi = 3.1415927f;
    struct Case { float in, out; };
    // The upper end is excluded, so pi itself maps to -pi, and -4 gains one turn to become about
    // 2.283.
    const Case cases[] = { { 0.0f, 0.0f }, { pi, -pi }, { -pi, -pi }, { 2.5f, 2.5f },
                           { 2.5f + 2.0f * pi, 2.5f }, { -4.0f, -4.0f + 2.0f * pi } };
    for (const auto& c : cases)
        EXPECT_NEAR (SpectralEffect::wrapPhase (c.in), c.out, 2.0e-6f) << c.in;
}
