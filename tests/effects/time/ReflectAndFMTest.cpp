/*
 * Checks the cubic ring read, then the two effects built around delayed reads, using inputs whose
 * output reveals the delay. An impulse marks each reflection by its position, while a ramp turns a
 * delay into a level difference proportional to it. Exact comparisons are kept for cases where two
 * paths must give the same samples, such as equal channels or a depth of zero.
 */
#include "dsp/RingRead.h"
#include "effects/time/FMEffect.h"
#include "effects/time/ReflectEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> impulse (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, 0, 1.0f);
    return b;
}

juce::AudioBuffer<float> ramp (int numSamples, float step, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, step * (float) i);
    return b;
}

// Returns the index of the last sample whose magnitude exceeds the threshold, or -1 if there is
// none. On an impulse response that is the latest audible tap.
int lastNonZero (const juce::AudioBuffer<float>& b, int channel, float threshold)
{
    for (int i = b.getNumSamples() - 1; i >= 0; --i)
        if (std::abs (b.getSample (channel, i)) > threshold)
            return i;
    return -1;
}
} // namespace

TEST (RingRead, CubicReadReturnsTheNewestAtZeroAndInterpolatesLines)
{
    float ring[8];
    for (int i = 0; i < 8; ++i)
        ring[i] = (float) i;   // a line: the cubic reproduces it
    // The arguments are the ring, its size, the index of the newest sample and the delay back from
    // it. A negative delay is clamped to 0, and 1.25 back from 5 gives 3.75, using points 2 to 5,
    // clear of the jump from 7 to 0.
    EXPECT_EQ (ringReadCubic (ring, 8, 5, 0.0), 5.0f);
    EXPECT_EQ (ringReadCubic (ring, 8, 5, -3.0), 5.0f);
    EXPECT_NEAR (ringReadCubic (ring, 8, 5, 1.25), 3.75f, 1e-6f);
    // Behind the start the ring wraps to its end.
    EXPECT_EQ (ringReadCubic (ring, 8, 1, 3.0), 6.0f);
}

TEST (Reflect, TapsLieWithinTheRoomDelayAndWidthBlendsTheSums)
{
    struct Case { float size; int lastTapSample; };
    // The latest tap, 0.983 of the room delay: 9.83 ms at size 0, 98.3 ms at size 1.
    for (const auto& c : { Case { 0.0f, 472 }, Case { 1.0f, 4719 } })
    {
        EffectRig rig (pid::reflect, 0, rate);
        rig.set ("size", c.size);
        rig.set ("damping", 0.0f);
        rig.set ("width", 1.0f);
        auto reflect = rig.make<ReflectEffect>();
        // At full width the latest tap sounds on channel 1 alone, so channel 0 must end earlier.
        // The 9600 samples last 200 ms, well past the 100 ms room delay at size 1.
        const auto out = rig.render (*reflect, impulse (9600));
        EXPECT_NEAR (lastNonZero (out, 1, 1e-4f), c.lastTapSample, 3) << c.size;
        EXPECT_LT (lastNonZero (out, 0, 1e-4f), c.lastTapSample);
        EXPECT_NEAR (reflect->getTailSeconds(), c.size * 0.09 + 0.01, 1e-6);
    }

    EffectRig rig (pid::reflect, 0, rate);
    rig.set ("width", 0.0f);
    auto reflect = rig.make<ReflectEffect>();
    const auto out = rig.render (*reflect, impulse (4800));
    // Without this check two silent channels would also pass the equality below.
    EXPECT_GT (rms (out, 0), 1e-4f);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
}

TEST (Reflect, AMonoBufferReceivesTheLeftOutput)
{
    EffectRig rig (pid::reflect, 0, rate);
    rig.set ("width", 1.0f);
    auto stereo = rig.make<ReflectEffect>();
    const auto both = rig.render (*stereo, impulse (4800));
    // A second instance starts with no signal left over from the stereo render.
    auto mono = rig.make<ReflectEffect>();
    const auto one = rig.render (*mono, impulse (4800, 1));
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (one.getSample (0, i), both.getSample (0, i)) << i;
}

TEST (FM, DepthZeroIsTheInputAndSpreadPutsTheChannelsHalfACycleApart)
{
    {
        EffectRig rig (pid::fm, 0, rate);
        rig.set ("depth", 0.0f);
        auto fm = rig.make<FMEffect>();
        const auto in = ramp (2048, 1e-3f);
        EXPECT_EQ (maxAbsDifference (rig.render (*fm, in), in), 0.0f);
    }

    EffectRig rig (pid::fm, 0, rate);
    rig.set ("depth", 0.5f);
    rig.set ("rate", 10.0f);
    rig.set ("spread", 1.0f);
    auto fm = rig.make<FMEffect>();
    const auto in = ramp (4800, 1e-4f);
    const auto out = rig.render (*fm, in);
    // The read of a line shows the delay itself: 0 on channel 0 at the start, the full 2 x sweep on channel 1.
    const double sweep = std::min (4.0 * 0.5 / (juce::MathConstants<double>::twoPi * 10.0), 0.01) * rate;
    // The sweep is capped: 4 * 0.5 / (2 pi * 10) = 0.032 s exceeds 0.01 s, so it is 480 samples
    // and the deepest read is 960 back.
    const int i = 1000;   // once the ring holds more than the deepest read
    // The phase is 0.2083 cycles, or 75 degrees. Channel 0 is then delayed by (1 - 0.2588) * 480 =
    // 355.8 samples and channel 1, half a cycle on, by 604.2.
    const double phase = i * 10.0 / rate;
    // The ramp rises 1e-4 per sample, so dividing the level difference by that slope gives the
    // delay in samples.
    const auto delayAt = [&] (int ch) { return (in.getSample (ch, i) - out.getSample (ch, i)) / 1e-4; };
    EXPECT_NEAR (delayAt (0), (1.0 - std::cos (juce::MathConstants<double>::twoPi * phase)) * sweep, 0.05);
    EXPECT_NEAR (delayAt (1), (1.0 - std::cos (juce::MathConstants<double>::twoPi * (phase + 0.5))) * sweep, 0.05);
}

TEST (FM, MonoRunsChannelZeroAndTheBlockCounterWraps)
{
    EffectRig rig (pid::fm, 3, rate);
    auto fm = rig.make<FMEffect>();
    auto& counter = rig.engine().indicators[3].values[0];
    // One step below the wrap: the next count would be 4096 and must read 0.
    counter.store (4095.0f);
    const auto out = rig.render (*fm, ramp (512, 1e-3f, 1));
    EXPECT_EQ (counter.load(), 0.0f);
    EXPECT_GT (maxAbsDifference (out, ramp (512, 1e-3f, 1)), 1e-4f);
}
