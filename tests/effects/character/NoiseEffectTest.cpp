#include "effects/character/NoiseEffect.h"
#include "support/AllocationCounter.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{

using NoiseFixture = FixtureOf<NoiseEffect, pid::noise>;

/** Power of channel 0 after a band-pass at the frequency, from start on. */
double powerAround (const juce::AudioBuffer<float>& b, double hz, double sampleRate, int start)
{
    juce::IIRFilter filter;
    filter.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, hz, 4.0));
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double y = filter.processSingleSampleRaw (b.getSample (0, i));
        if (i >= start)
            sum += y * y;
    }
    return sum / (b.getNumSamples() - start);
}
} // namespace

TEST (NoiseEffect, IsAGeneratorWithoutLatency)
{
    NoiseFixture f;
    EXPECT_TRUE (f.effect->isGenerator());
    EXPECT_EQ (f.effect->getLatencySamples(), 0);
    EXPECT_EQ (f.effect->getTailSeconds(), 0.0);
}

// "Vinyl" at -18 dB: the row's reference level is the noise at 0 dB, so silence comes out near -40.4 dBFS.
TEST (NoiseEffect, DefaultsOnSilenceSoundAtTheTypesLevel)
{
    NoiseFixture f;
    const auto out = f.silence (4.0);
    const int start = (int) (0.2 * f.rig.sampleRate());
    for (int ch = 0; ch < 2; ++ch)
    {
        const double db = toDb (rms (out, ch, start));
        EXPECT_GT (db, -22.4 - 18.0 - 3.0) << ch;
        EXPECT_LT (db, -22.4 - 18.0 + 3.0) << ch;
        EXPECT_LT (peak (out, ch), 0.25f);
    }
    EXPECT_EQ (countNonFinite (out), 0);
    // Partly shared noise: the channels differ, but not independently.
    double cross = 0.0, e0 = 0.0, e1 = 0.0;
    for (int i = start; i < out.getNumSamples(); ++i)
    {
        cross += out.getSample (0, i) * out.getSample (1, i);
        e0 += out.getSample (0, i) * out.getSample (0, i);
        e1 += out.getSample (1, i) * out.getSample (1, i);
    }
    const double correlation = cross / std::sqrt (e0 * e1);
    EXPECT_GT (correlation, 0.4);
    EXPECT_LT (correlation, 0.9);
}

TEST (NoiseEffect, AddsToTheInputWithoutFollowOrDuck)
{
    NoiseFixture f;
    const auto noiseOnly = f.silence (0.5);
    f.effect->reset();
    const auto sine = makeSignal (Signal::sine, noiseOnly.getNumSamples(), 48000.0, 440.0, 0.5f);
    auto out = f.render (sine);
    for (int ch = 0; ch < 2; ++ch)
        out.addFrom (ch, 0, sine, ch, 0, sine.getNumSamples(), -1.0f);
    EXPECT_LT (maxAbsDifference (out, noiseOnly), 1.0e-6f);
}

TEST (NoiseEffect, TwoInstancesAfterResetAreBitIdentical)
{
    NoiseFixture f ({ { "type", 1.0f }, { "follow", 40.0f }, { "duck", 60.0f }, { "tone", 5.0f } }, 48000.0);
    auto other = f.rig.make<NoiseEffect>();
    const auto input = makeSignal (Signal::noise, 24000, 48000.0, 1000.0, 0.3f);
    f.render (input);   // a history the reset must forget
    f.effect->reset();
    other->reset();
    const auto a = f.render (input);
    const auto b = f.rig.render (*other, input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
}

// A line's amplitude is sqrt(2 P 10^(level / 10)) at 0 dB: 100 Hz lies 6.4 dB, 200.1 Hz 7.3 dB below -23.3 dB.
TEST (NoiseEffect, MainsHumShowsItsLines)
{
    NoiseFixture f ({ { "type", 5.0f }, { "level", 0.0f } }, 48000.0);
    const auto out = f.silence (3.0);
    const int start = 4800;
    const struct { double hz, db; } lines[] = { { 100.0, -6.4 }, { 200.1, -7.3 }, { 400.3, -10.5 }, { 500.3, -11.8 } };
    for (const auto& line : lines)
    {
        const double expected = std::sqrt (2.0 * std::pow (10.0, (-23.3 + line.db) / 10.0));
        EXPECT_NEAR (toDb (amplitudeAt (out, 0, line.hz, 48000.0, start)), toDb (expected), 1.0) << line.hz;
        EXPECT_NEAR (toDb (amplitudeAt (out, 1, line.hz, 48000.0, start)), toDb (expected), 1.0) << line.hz;
    }
    // Between the lines there is only the band noise.
    EXPECT_LT (amplitudeAt (out, 0, 150.0, 48000.0, start), 0.1 * std::sqrt (2.0 * std::pow (10.0, -29.7 / 10.0)));
}

// The band gains are rescaled with the rate, so the noise density at a frequency does not depend on it.
TEST (NoiseEffect, BandsKeepTheirLevelAcrossRates)
{
    double reference = 0.0;
    for (double sr : { 48000.0, 44100.0, 96000.0, 32000.0 })
    {
        NoiseFixture f ({ { "type", 11.0f }, { "level", 0.0f } }, sr);
        const auto out = f.silence (4.0);
        const double db = 10.0 * std::log10 (powerAround (out, 1000.0, sr, (int) (0.1 * sr)));
        if (sr == 48000.0)
            reference = db;
        else
            EXPECT_NEAR (db, reference, 0.7) << sr;
    }
}

// At low rates the table's cut-offs reach the Nyquist frequency; they are held below it and stay stable.
TEST (NoiseEffect, FilteredTypesStayStableAtLowRates)
{
    for (double sr : { 7000.0, 6000.0, 8000.0 })
        for (float type : { 7.0f, 14.0f, 15.0f })
        {
            NoiseFixture f ({ { "type", type }, { "level", 0.0f } }, sr);
            const auto out = f.silence (4.0);
            EXPECT_EQ (countNonFinite (out), 0) << sr << " " << type;
            EXPECT_LT (peak (out, 0), 2.0f) << sr << " " << type;
            EXPECT_LT (toDb (rms (out, 0, out.getNumSamples() / 2)), -5.0) << sr << " " << type;
            EXPECT_GT (toDb (rms (out, 0, out.getNumSamples() / 2)), -50.0) << sr << " " << type;
        }
}

TEST (NoiseEffect, LevelAtTheFloorLeavesTheBufferAndStateAlone)
{
    NoiseFixture f ({ { "level", -60.0f } }, 48000.0);
    const auto input = makeSignal (Signal::sine, 4096, 48000.0, 440.0, 0.5f);
    const float beat = f.indicator (1);
    const auto out = f.render (input);
    EXPECT_EQ (maxAbsDifference (out, input), 0.0f);
    EXPECT_EQ (f.indicator (1), beat);

    // Nothing advanced: the noise then starts as a fresh instance's does.
    f.rig.set ("level", -18.0f);
    auto fresh = f.rig.make<NoiseEffect>();
    const auto a = f.silence (0.2);
    const auto b = f.rig.render (*fresh, makeSignal (Signal::silence, a.getNumSamples(), 48000.0));
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
    EXPECT_GT (f.indicator (1), beat);
}

TEST (NoiseEffect, PublishesItsGainAndAHeartbeat)
{
    NoiseFixture f;
    const float beat = f.indicator (1);
    f.silence (512.0 * 10 / 48000.0);
    EXPECT_FLOAT_EQ (f.indicator (1), beat + 10.0f);
    // Without follow and duck the gain is the drift alone: a fraction of a decibel for "Vinyl".
    EXPECT_NEAR (toDb (f.indicator (0)), 0.0, 0.35 * 1.7 + 1.0e-3);
}

TEST (NoiseEffect, DuckLowersTheNoiseUnderLoudInput)
{
    NoiseFixture f ({ { "type", 11.0f }, { "duck", 100.0f } }, 48000.0);
    const auto loud = makeSignal (Signal::sine, 48000, 48000.0, 60.0, 0.9f);
    f.render (loud);
    EXPECT_LT (toDb (f.indicator (0)), -20.0);
}

// A one-channel buffer gets the first channel's mix and the second channel's generators still run.
TEST (NoiseEffect, MonoBufferMatchesTheFirstChannelOfStereo)
{
    NoiseFixture f;
    const auto stereo = f.silence (0.5, 2);
    f.effect->reset();
    const auto mono = f.silence (0.5, 1);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;
}

// The input's mean square needs a channel: a buffer without channels changes no state.
TEST (NoiseEffect, BufferWithoutChannelsIsANoOp)
{
    NoiseFixture f;
    const float beat = f.indicator (1);
    juce::AudioBuffer<float> none (0, 256);
    f.effect->process (none);
    EXPECT_EQ (f.indicator (1), beat);
    auto fresh = f.rig.make<NoiseEffect>();
    const auto a = f.silence (0.1);
    const auto b = f.rig.render (*fresh, makeSignal (Signal::silence, a.getNumSamples(), 48000.0));
    EXPECT_EQ (maxAbsDifference (a, b), 0.0f);
}

TEST (NoiseEffect, ClampsTheTypeAndProcessesWithoutAllocating)
{
    for (float type : { -3.0f, 40.0f })
    {
        NoiseFixture f;
        f.rig.modulate ("type", type);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        {
            ScopedAllocationCounter counter;
            for (int i = 0; i < 20; ++i)
                f.effect->process (buffer);
            EXPECT_EQ (counter.count(), 0u);
        }
        EXPECT_EQ (countNonFinite (buffer), 0);
        EXPECT_GT (peak (buffer, 0), 0.0f);
    }
}
