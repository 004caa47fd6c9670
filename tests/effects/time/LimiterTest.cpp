#include "effects/time/LimiterEffect.h"
#include "effects/time/LimiterReference.h"
#include "dsp/DspMath.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::AudioBuffer<float> sine (double frequency, double rate, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

/** The plain form, a linear scan of the window at every sample, rendered with the rig's settings. */
std::vector<float> scanReference (EffectRig& rig, const juce::AudioBuffer<float>& in)
{
    LimiterReference reference (rig.engine(), rig.prefix);
    reference.prepare (rig.sampleRate(), in.getNumSamples());
    const auto out = rig.render (reference, in);
    return { out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples() };
}
} // namespace

TEST (Limiter, LatencyIsTheLookAheadLessOne)
{
    for (auto [rate, latency] : { std::pair { 500.0, 1 }, { 22050.0, 32 }, { 44100.0, 65 }, { 48000.0, 71 }, { 96000.0, 143 } })
    {
        EffectRig rig (pid::limiter, 0, rate);
        EXPECT_EQ (rig.make<LimiterEffect>()->getLatencySamples(), latency) << rate;
    }
}

TEST (Limiter, QuietSignalIsExactlyDelayedAndHotOnesNeverPassTheCeiling)
{
    {
        EffectRig rig (pid::limiter, 0, 44100.0);
        auto limiter = rig.make<LimiterEffect>();
        const auto in = sine (440.0, 44100.0, 4096, 0.5f);
        const auto out = rig.render (*limiter, in);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (0, i), i >= 65 ? in.getSample (0, i - 65) : 0.0f) << i;
    }
    {
        EffectRig rig (pid::limiter, 0, 48000.0);
        rig.set ("input", 12.0f);
        auto limiter = rig.make<LimiterEffect>();
        const auto out = rig.render (*limiter, sine (440.0, 48000.0, 48000, 0.5f));
        EXPECT_LE (out.getMagnitude (0, 0, 48000), std::pow (10.0f, -0.3f / 20.0f) * 1.000001f);
        EXPECT_GT (out.getMagnitude (0, 24000, 24000), 0.9f);
    }
    {
        // One full-scale sample: at most the ceiling, with the fade beginning ahead of it.
        EffectRig rig (pid::limiter, 0, 44100.0);
        auto limiter = rig.make<LimiterEffect>();
        juce::AudioBuffer<float> click (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                click.setSample (ch, i, i == 200 ? 1.0f : 0.5f);
        const auto out = rig.render (*limiter, click);
        EXPECT_LE (out.getSample (0, 265), std::pow (10.0f, -0.3f / 20.0f) * 1.000001f);   // 0.96605
        EXPECT_LT (out.getSample (0, 240), 0.5f);   // already faded down before the peak arrives
        EXPECT_NEAR (out.getSample (0, 180), 0.5f, 1e-6f);
    }
}

TEST (Limiter, QueueOfMinimaMatchesAPlainScanOfTheWindow)
{
    const double rate = 48000.0;
    EffectRig rig (pid::limiter, 0, rate);
    rig.set ("ceiling", -6.0f);
    rig.set ("release", 5.0f);
    auto limiter = rig.make<LimiterEffect>();
    juce::Random random (5);
    juce::AudioBuffer<float> in (2, 24000);
    for (int i = 0; i < 24000; ++i)
    {
        // Bursts of every size, so minima enter and leave the window in every order.
        const float envelope = (i / 300) % 3 == 0 ? 1.5f : 0.2f + 0.8f * random.nextFloat();
        in.setSample (0, i, envelope * (2.0f * random.nextFloat() - 1.0f));
        in.setSample (1, i, envelope * (2.0f * random.nextFloat() - 1.0f));
    }
    const auto out = rig.render (*limiter, in, 37);
    const auto expected = scanReference (rig, in);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (out.getSample (0, i), expected[(size_t) i]) << i;
}

TEST (Limiter, MatchesThePlainScanAtEveryRateAndBlockSize)
{
    // Windows of a power of two and not, blocks shorter and longer than the stretches the effect works in.
    for (auto [rate, block] : { std::pair { 44100.0, 1000 }, { 96000.0, 1 }, { 22050.0, 700 }, { 500.0, 3 } })
    {
        EffectRig rig (pid::limiter, 0, rate);
        rig.set ("ceiling", -3.0f);
        rig.set ("release", 2.0f);
        auto limiter = rig.make<LimiterEffect>();
        juce::Random random (9);
        juce::AudioBuffer<float> in (2, 12000);
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            const float envelope = (i / 500) % 2 == 0 ? 1.3f : 0.3f;
            for (int ch = 0; ch < 2; ++ch)
                in.setSample (ch, i, envelope * (2.0f * random.nextFloat() - 1.0f));
        }
        const auto out = rig.render (*limiter, in, block);
        const auto expected = scanReference (rig, in);
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (0, i), expected[(size_t) i]) << rate << " Hz, sample " << i;
    }
}

TEST (Limiter, PeaksAtAndJustOverTheCeilingMatchThePlainScanInMonoAndStereo)
{
    // Samples exactly at the ceiling need no gain, one step above it do: the stretch that finds no sample over the
    // ceiling and the one that limits must agree with the reference on both sides of that edge, in every channel.
    const double rate = 48000.0;
    for (int channels : { 1, 2 })
        for (int block : { 1, 7, 64, 512, 1000 })
        {
            EffectRig rig (pid::limiter, 0, rate);
            rig.set ("ceiling", -6.0f);
            rig.set ("release", 3.0f);
            auto limiter = rig.make<LimiterEffect>();
            LimiterReference reference (rig.engine(), rig.prefix);
            reference.prepare (rate, block);
            const float ceiling = dbToGainAbove (-6.0f, -100.0f);
            juce::Random random (11);
            juce::AudioBuffer<float> in (channels, 9000);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < in.getNumSamples(); ++i)
                {
                    // Quiet noise, with now and then a sample on the ceiling, or one step over it, in either sign.
                    float x = 0.3f * (2.0f * random.nextFloat() - 1.0f);
                    if (i % 613 == 100 + 50 * ch)
                        x = ceiling;
                    else if (i % 1777 == 900 + ch)
                        x = -std::nextafter (ceiling, 2.0f);
                    in.setSample (ch, i, x);
                }
            const auto out = rig.render (*limiter, in, block);
            const auto expected = rig.render (reference, in, block);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < in.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i))
                        << channels << " channels, block " << block << ", channel " << ch << ", sample " << i;
        }
}
