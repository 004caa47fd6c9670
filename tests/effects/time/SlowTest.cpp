/*
 * Checks how the slow effect replays each loop below normal speed and jumps back to the input at
 * the next loop start. Sine tones reveal the playback speed as a pitch, and noise allows
 * sample-exact checks of the crossfade and of the lag. The reported tail follows the lag built up
 * by the end of a loop: loop length times one minus the speed, up to 16 seconds.
 */
#include "effects/time/SlowEffect.h"
#include "ReplayRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int crossfade = 480;   // 10 ms

struct SlowRig : TempoEffectRig<SlowEffect>
{
    explicit SlowRig (std::initializer_list<std::pair<const char*, float>> settings, double bpm = 120.0)
        : TempoEffectRig (pid::slow, settings, bpm)
    {
        EXPECT_TRUE (found);
    }
};
} // namespace

TEST (Slow, HalfSpeedPlaysTheFirstHalfOfEachBarAnOctaveDown)
{
    SlowRig s ({ { "speed", 0.5f }, { "length", 2.0f }, { "ramp", 0.0f } });
    constexpr int bar = 96000;   // two seconds
    const auto out = s.host.render (*s.effect, sineSignal (1000.0, 3 * bar, rate));
    for (int b = 1; b < 3; ++b)
    {
        // The window stays two crossfades away from both loop ends, where the old and the new
        // playback overlap. It spans 94080 samples, exactly 980 cycles of 500 Hz.
        EXPECT_NEAR (amplitudeAt (out, 0, 500.0, rate, b * bar + 2 * crossfade, bar - 4 * crossfade), 0.5, 0.01) << b;
        EXPECT_LT (amplitudeAt (out, 1, 1000.0, rate, b * bar + 2 * crossfade, bar - 4 * crossfade), 0.005) << b;
    }
    // Two seconds at half speed end one second behind the input.
    EXPECT_DOUBLE_EQ (s.effect->getTailSeconds(), 1.0);
}

TEST (Slow, FullSpeedIsTheInputBlendedWithTheSampleBeforeAtEachLoopStart)
{
    SlowRig s ({ { "speed", 1.0f }, { "length", 0.0f } });   // a beat: 24000 samples
    constexpr int loop = 24000;
    const auto in = noiseSignal (4 * loop, 16);
    const auto out = s.host.render (*s.effect, in);
    for (int l = 1; l < 4; ++l)
    {
        const int start = l * loop;
        for (int j = 0; j < crossfade; ++j)
        {
            const float x = (float) j / crossfade;
            // The outgoing playback runs one sample behind the input and the incoming one level
            // with it, so even at full speed the first 480 samples of a loop are a mix.
            const float blended = in.getSample (0, start + j - 1) * fadeOutGain (x) + in.getSample (0, start + j) * fadeInGain (x);
            ASSERT_NEAR (out.getSample (0, start + j), blended, 1.0e-6f) << start + j;
        }
        for (int j = crossfade; j < loop; ++j)
            ASSERT_EQ (out.getSample (0, start + j), in.getSample (0, start + j)) << start + j;
    }
    EXPECT_EQ (s.effect->getTailSeconds(), 0.0);
}

TEST (Slow, ARampGlidesFromFullSpeedToTheTargetOverTheLoop)
{
    // The speed falls in a straight line from 1 to 0.25. The first window below is centred 960
    // samples into the 96000-sample bar, 1% of the way, where the speed is 0.9925 and 1000 Hz
    // sounds at about 992 Hz. The second is centred 480 samples before the end, at a speed of
    // about 0.254.
    SlowRig s ({ { "speed", 0.25f }, { "length", 2.0f }, { "ramp", 1.0f } });
    constexpr int bar = 96000;
    const auto out = s.host.render (*s.effect, sineSignal (1000.0, 2 * bar, rate));
    // Near the start almost the input's pitch, near the end nearly two octaves down.
    EXPECT_GT (amplitudeAt (out, 0, 992.0, rate, bar + crossfade, 960), 0.45);
    EXPECT_GT (amplitudeAt (out, 0, 254.0, rate, 2 * bar - 960, 960), 0.45);
    // The tail is that of a whole bar at the target speed, 2 s times 0.75; the ramp does not
    // shorten it.
    EXPECT_DOUBLE_EQ (s.effect->getTailSeconds(), 1.5);
}

TEST (Slow, TheLagStopsGrowingAtSixteenSeconds)
{
    // "4 bars" at 20 BPM with a quarter of the speed: 48-second loops would fall 36 seconds behind.
    SlowRig s ({ { "speed", 0.25f }, { "length", 4.0f } }, 20.0);
    const int second = (int) rate;
    const auto in = noiseSignal (25 * second, 17, 1);
    const auto out = s.host.render (*s.effect, in);
    // From 21.33 s on, the playback runs at normal speed 16 seconds (plus the record's 8 spare samples) behind.
    const int lag = 16 * second;
    // The lag grows by 0.75 s per second and reaches 16 s after 21.33 s, so starting at 22 s
    // leaves room for the change to normal speed.
    for (int t = 22 * second; t < 25 * second; t += 11)
        ASSERT_EQ (out.getSample (0, t), in.getSample (0, t - lag)) << t;
    EXPECT_DOUBLE_EQ (s.effect->getTailSeconds(), 16.0);
}
