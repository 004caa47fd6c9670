#include "effects/character/DoublerEffect.h"
#include "support/AllocationCounter.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{

using DoublerFixture = FixtureOf<DoublerEffect, pid::doubler>;

/** Frequency of a steady tone from its rising zero crossings between start and end, with linear interpolation. */
double frequencyOf (const juce::AudioBuffer<float>& b, int channel, int start, int end, double rate)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = start + 1; i < end; ++i)
    {
        const float a = b.getSample (channel, i - 1), c = b.getSample (channel, i);
        if (a < 0.0f && c >= 0.0f)
        {
            const double t = (i - 1) + a / (a - c);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    }
    return (count - 1) * rate / (last - first);
}
} // namespace

TEST (DoublerEffect, VoiceSettingsFollowTheTable)
{
    const struct { int style, voice; float delay; double lo, hi; } cases[] = {
        { 0, 0, 0.5f, 1.19 + 16.01, 0.95 + 35.92 },
        { 0, 1, 0.0f, 0.49 + 20.04 * 0.5, 0.31 + 40.06 * 0.5 },
        { 1, 0, 1.0f, 0.9 + 1.9 * 2.0, 0.18 + 15.8 * 2.0 },
        { 1, 7, 0.5f, 1.8 + 24.0, 1.76 + 37.42 },   // any voice other than 0 is voice 1
        { 2, 1, 1.0f, 1.5 + 6.0 * 2.0, 1.5 + 45.46 * 2.0 },
        { 5, 0, 2.0f, 1.6 + 4.42 * 2.0, 1.65 + 43.92 * 2.0 },   // style and delay clamped
    };
    for (const auto& c : cases)
    {
        const auto [lo, hi] = DoublerEffect::voiceSettings (c.style, c.voice, c.delay);
        EXPECT_NEAR (lo, c.lo, 1.0e-6) << c.style << " " << c.voice << " " << c.delay;
        EXPECT_NEAR (hi, c.hi, 1.0e-6) << c.style << " " << c.voice << " " << c.delay;
    }
}

// Measured on the voice alone (mix 100 %, crossover at 20 Hz) before its first splice.
TEST (DoublerEffect, VoicesAreDetunedByTheirCents)
{
    const struct { float detune; int up, down; } cases[] = { { 0.0f, 5, -4 }, { 0.5f, 9, -9 }, { 1.0f, 18, -18 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (DoublerEffect::cents (c.detune, true), c.up);
        EXPECT_EQ (DoublerEffect::cents (c.detune, false), c.down);

        DoublerFixture f ({ { "detune", c.detune } });
        const auto out = f.render (makeSignal (Signal::sine, 48000, 48000.0, 1000.0, 0.5f));
        // Style I: voice 0 (left) rises, voice 1 (right) falls.
        const double left = 1200.0 * std::log2 (frequencyOf (out, 0, 4800, 40000, 48000.0) / 1000.0);
        const double right = 1200.0 * std::log2 (frequencyOf (out, 1, 4800, 40000, 48000.0) / 1000.0);
        EXPECT_NEAR (left, c.up, 0.2) << c.detune;
        EXPECT_NEAR (right, c.down, 0.2) << c.detune;
    }
}

TEST (DoublerEffect, MixZeroIsFlat)
{
    for (float focus : { 0.0f, 0.5f, 1.0f })
    {
        DoublerFixture f ({ { "mix", 0.0f }, { "focus", focus } });
        for (double hz : { 40.0, 300.0, 447.0, 2000.0, 9000.0 })
        {
            f.effect->reset();
            const auto out = f.render (makeSignal (Signal::sine, 24000, 48000.0, hz, 0.5f));
            EXPECT_NEAR (toDb (amplitudeAt (out, 0, hz, 48000.0, 12000) / 0.5), 0.0, 0.01) << focus << " " << hz;
            EXPECT_NEAR (toDb (amplitudeAt (out, 1, hz, 48000.0, 12000) / 0.5), 0.0, 0.01) << focus << " " << hz;
        }
    }
}

// An impulse every 150 ms: each echo's delay lies within the voice's sweep, including for the longest style,
// whose highest delay (92.4 ms) exceeds what a ring sized for 50 ms could hold: never within the last 2 ms.
TEST (DoublerEffect, LongestStyleReadsOnlyWithinItsSweep)
{
    DoublerFixture f ({ { "style", 2.0f }, { "delay", 1.0f }, { "detune", 1.0f } });
    const int spacing = 7200;
    const int seconds = 30;
    juce::AudioBuffer<float> input (2, seconds * 48000);
    input.clear();
    for (int i = 0; i < input.getNumSamples(); i += spacing)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, 1.0f);
    const auto out = f.render (input);
    EXPECT_EQ (countNonFinite (out), 0);

    for (int k = 0; k < 2; ++k)
    {
        const auto [loMs, hiMs] = DoublerEffect::voiceSettings (2, k, 1.0f);
        double shortest = 1.0e9, longest = 0.0;
        int windows = 0, echoes = 0;
        for (int start = spacing; start + spacing <= out.getNumSamples(); start += spacing)
        {
            int at = -1;
            float best = 0.0f;
            for (int i = 1; i < spacing; ++i)
                if (std::abs (out.getSample (k, start + i)) > best)
                {
                    best = std::abs (out.getSample (k, start + i));
                    at = i;
                }
            ++windows;
            if (best < 0.2f)
                continue;   // a splice that jumps forward may skip one impulse
            ++echoes;
            shortest = std::min (shortest, at / 48.0);
            longest = std::max (longest, at / 48.0);
        }
        EXPECT_GT (echoes, windows * 9 / 10) << k;
        EXPECT_GT (shortest, 2.0) << k;
        EXPECT_GE (shortest, loMs - 2.5) << k;
        EXPECT_LE (longest, hiMs + 5.0) << k;
        EXPECT_GT (longest - shortest, 0.8 * (hiMs - loMs)) << k;   // the sweep covered its range
    }
}

TEST (DoublerEffect, EmptyAndMonoBuffers)
{
    DoublerFixture f ({ { "mix", 0.6f } });
    EXPECT_EQ (f.effect->getLatencySamples(), 0);
    // The tail covers the longest voice delay the ring holds.
    EXPECT_GE (f.effect->getTailSeconds(), 0.0925);

    // A mono buffer runs voice 0 only, and the same as channel 0 of a stereo buffer.
    const auto stereoIn = makeSignal (Signal::noise, 20000, 48000.0, 440.0, 0.5f);
    const auto stereo = f.render (stereoIn);
    f.effect->reset();
    juce::AudioBuffer<float> mono (1, stereoIn.getNumSamples());
    mono.copyFrom (0, 0, stereoIn, 0, 0, stereoIn.getNumSamples());
    juce::AudioBuffer<float> none (0, 512);
    ScopedAllocationCounter counter;
    f.effect->process (none);
    const auto monoOut = f.render (mono);
    EXPECT_EQ (counter.count(), 0u);
    for (int i = 0; i < monoOut.getNumSamples(); ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereo.getSample (0, i)) << i;
}
