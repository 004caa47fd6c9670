/*
 * Measures how WobbleEffect moves its read position over time. The central idea is to feed a ramp
 * whose value is its own time: each output sample then tells which moment was read, and delays
 * turns that into a delay in samples. Other tests check the latency, the unmodulated path, the
 * published phases, and that reset returns the effect to its starting state.
 */
#include "effects/character/WobbleEffect.h"
#include "support/AllocationCounter.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using WobbleFixture = FixtureOf<WobbleEffect, pid::wobble>;

/** A ramp that rises by one per second: the cubic read reproduces it, so output = time of the sample read. */
juce::AudioBuffer<float> ramp (int numSamples, double rate)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, (float) (i / rate));
    return b;
}

/** The delay in samples at each output sample of a channel, measured on the ramp. */
std::vector<double> delays (const juce::AudioBuffer<float>& out, int channel, double rate, int from)
{
    // An output of 991 / 48000 at index 2000 means that sample 991 was read, a delay of 1009. The
    // index from has to lie past the start, where reads still reach back before the ramp.
    std::vector<double> d;
    for (int i = from; i < out.getNumSamples(); ++i)
        d.push_back (i - out.getSample (channel, i) * rate);
    return d;
}
} // namespace

TEST (WobbleEffect, ReportsTheBaseDelayAsLatency)
{
    // The figures fit 21 ms plus one sample: 48000 x 0.021 = 1008, and one more gives 1009.
    const struct { double rate; int latency; } cases[] = { { 44100.0, 927 }, { 48000.0, 1009 }, { 96000.0, 2017 } };
    for (const auto& c : cases)
    {
        WobbleFixture f ({}, c.rate);
        EXPECT_EQ (f.effect->getLatencySamples(), c.latency) << c.rate;
    }
}

TEST (WobbleEffect, AmountZeroIsTheInputDelayedByTheLatency)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        // Stereo is fully on to show that its offset between the channels has no effect once the
        // depth is zero.
        WobbleFixture f ({ { "amount", 0.0f }, { "stereo", 1.0f } }, rate);
        const auto input = makeSignal (Signal::noise, 8000, rate, 1000.0, 0.5f);
        const auto out = f.render (input);
        const int latency = f.effect->getLatencySamples();
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << i;
            for (int i = latency; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - latency)) << ch << " " << i;
        }
    }
}

// Swing of the delay around the base delay, in ms: wow depth by wow rate, flutter depth by flutter rate.
TEST (WobbleEffect, DelaySwingsByTheStatedDepths)
{
    const struct { float amount, balance, wowRate, flutterRate; double swingMs; } cases[] = {
        { 100.0f, 0.0f, 0.5f, 8.0f, 16.5 },
        { 100.0f, 0.0f, 4.0f, 8.0f, 14.7 },
        { 50.0f, 0.0f, 1.0f, 8.0f, 8.25 },
        { 100.0f, 100.0f, 0.4f, 6.0f, 3.42 },
        { 100.0f, 100.0f, 0.4f, 10.0f, 2.83 },
        { 100.0f, 100.0f, 0.4f, 20.0f, 1.78 },
        { 100.0f, 75.0f, 0.4f, 20.0f, 0.5 * 16.5 + 1.78 },   // both, wow at half depth; the peaks meet within 4 s
    };
    for (const auto& c : cases)
    {
        WobbleFixture f ({ { "amount", c.amount }, { "balance", c.balance }, { "wowRate", c.wowRate },
                           { "flutterRate", c.flutterRate } });
        // Four seconds hold at least one full cycle of the slowest wow, 0.4 Hz with its 2.5 s
        // period, so both extremes occur.
        const auto out = f.render (ramp (4 * 48000, 48000.0));
        // The largest delay is 1009 + 16.5 x 48 = 1801 samples, so from index 2000 on each read
        // falls inside the ramp.
        const auto d = delays (out, 0, 48000.0, 2000);
        double low = 1.0e9, high = -1.0e9;
        for (double v : d)
        {
            low = std::min (low, v);
            high = std::max (high, v);
        }
        const double swing = c.swingMs * 48.0;
        // Peaks of wow and flutter need not coincide exactly, so the mixed row gets 2 percent of
        // its swing, about 9.6 samples; the others must be within 0.15.
        const double tolerance = c.balance == 75.0f ? 0.02 * swing : 0.15;
        EXPECT_NEAR (high - 1009.0, swing, tolerance) << c.wowRate << " " << c.flutterRate << " " << c.balance;
        EXPECT_NEAR (1009.0 - low, swing, tolerance) << c.wowRate << " " << c.flutterRate << " " << c.balance;
    }
}

TEST (WobbleEffect, StereoPutsTheSecondWowAheadAndSharesTheFlutter)
{
    WobbleFixture f ({ { "amount", 100.0f }, { "balance", 0.0f }, { "wowRate", 1.0f }, { "stereo", 1.0f } });
    const auto out = f.render (ramp (48000, 48000.0));
    const double depth = 16.5 * 48.0;
    for (int i : { 2000, 12345, 30000, 47000 })
    {
        // At index 12345 the phase is 1.616 radians and its sine 0.999, so channel 0 lags by 1009
        // + 791.2 = 1800.2 samples. The second channel's wow is 0.8 pi, or 144 degrees, ahead.
        const double phase = juce::MathConstants<double>::twoPi * i / 48000.0;
        EXPECT_NEAR (i - out.getSample (0, i) * 48000.0, 1009.0 + depth * std::sin (phase), 0.1) << i;
        EXPECT_NEAR (i - out.getSample (1, i) * 48000.0, 1009.0 + depth * std::sin (phase + 0.8 * juce::MathConstants<double>::pi), 0.1) << i;
    }
}

TEST (WobbleEffect, PublishesThePhasesBeforeEachBlock)
{
    WobbleFixture f ({ { "wowRate", 1.0f }, { "flutterRate", 10.0f } });
    auto& values = f.rig.engine().indicators[0].values;
    f.render (makeSignal (Signal::silence, 512 * 3, 48000.0));
    // The values hold the phase from the start of a block, so after a render they lag behind by
    // its last block. An empty buffer publishes the current phase without advancing it: 1536
    // samples at 1 Hz is 0.201 radians.
    juce::AudioBuffer<float> empty (2, 0);
    f.effect->process (empty);
    const double twoPi = juce::MathConstants<double>::twoPi;
    EXPECT_NEAR (values[0].load(), 3 * 512 * twoPi * 1.0 / 48000.0, 1.0e-5);
    EXPECT_NEAR (values[1].load(), 3 * 512 * twoPi * 10.0 / 48000.0, 1.0e-5);
}

TEST (WobbleEffect, ResetEqualsFreshAndMonoRunsChannelZero)
{
    WobbleFixture f ({ { "amount", 80.0f }, { "balance", 40.0f } });
    const auto input = makeSignal (Signal::noise, 20000, 48000.0, 1000.0, 0.5f);
    const auto first = f.render (input);
    // reset has to clear the delay line and rewind both phases, or the second render would differ.
    f.effect->reset();
    const auto again = f.render (input);
    EXPECT_EQ (maxAbsDifference (first, again), 0.0f);

    f.effect->reset();
    juce::AudioBuffer<float> mono (1, input.getNumSamples());
    mono.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    ScopedAllocationCounter counter;
    const auto out = f.render (mono);
    EXPECT_EQ (counter.count(), 0u);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), first.getSample (0, i)) << i;
}
