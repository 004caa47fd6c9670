#include "effects/character/SplinterEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

struct SplinterRig
{
    explicit SplinterRig (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        rig.processor.tempo.bpm = 120.0;
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        splinter = rig.make<SplinterEffect> (rig.processor.tempo);
    }

    EffectRig rig { pid::splinter, 0, rate };
    std::unique_ptr<SplinterEffect> splinter;
};
} // namespace

TEST (Splinter, SyncedTimingAtOneTwentyAndTheFloors)
{
    SplinterRig s;
    const auto t = s.splinter->voiceTiming (0);
    EXPECT_DOUBLE_EQ (t.splice, 250.0);
    EXPECT_DOUBLE_EQ (t.delay, 250.0);
    // Voice 1 is offset by its percentages.
    const auto t1 = s.splinter->voiceTiming (1);
    EXPECT_NEAR (t1.splice, 250.0 * (1.0 - 0.06), 1e-3);
    EXPECT_NEAR (t1.delay, 250.0 * (1.0 - 0.02), 1e-3);

    s.rig.set ("delay", 0.07f);
    EXPECT_EQ (s.splinter->voiceTiming (0).delay, 0.0);
    s.rig.processor.tempo.bpm = 5.0;   // counts as 20
    s.rig.set ("splice", 1.0f);
    EXPECT_DOUBLE_EQ (s.splinter->voiceTiming (0).splice, 12000.0);
}

TEST (Splinter, TailFollowsTheRecycle)
{
    SplinterRig loud ({ { "recycle", 0.995f } });
    EXPECT_EQ (loud.splinter->getTailSeconds(), 600.0);
    // The longest pass: voice 0 reversed, 250 ms back and then swept over twice its 250 ms splice, with 20 ms of
    // start and twice 20 ms of crossfade behind that, 4 samples of reach and the 0.8 ms feedback line.
    const double voice0 = (12000.0 + 960.0 + 24000.0 + 1920.0 + 4.0) / rate + 0.0008;
    // The voices unspread, so that both sweep at exactly twice the speed.
    SplinterRig none ({ { "recycle", 0.0f }, { "pitchOfs", 0.0f } });
    EXPECT_NEAR (none.splinter->getTailSeconds(), 2.0 * voice0 + 0.1, 1e-9);
    // Ping-pong goes through voice 1 too (245 ms back, a 235 ms splice) for each recycle.
    const double voice1 = (11760.0 + 960.0 + 22560.0 + 1920.0 + 4.0) / rate;
    SplinterRig pingPong ({ { "recycle", 0.0f }, { "pitchOfs", 0.0f }, { "fbMode", 2.0f } });
    EXPECT_NEAR (pingPong.splinter->getTailSeconds(), 2.0 * (voice0 + voice1) + 0.1, 1e-6);
    // Unsynced, a read stays within its splice: the 10 ms floor of delay, a 1 ms splice, a 24-sample segment
    // and half of it as start and crossfade.
    SplinterRig free ({ { "recycle", 0.0f }, { "pitchOfs", 0.0f }, { "sync", 0.0f }, { "splice", 0.0f }, { "delay", 0.0f } });
    EXPECT_NEAR (free.splinter->getTailSeconds(), 2.0 * ((480.0 + 12.0 + 48.0 + 24.0 + 4.0) / rate + 0.0008) + 0.1, 1e-9);
}

TEST (Splinter, ReversedLoopsDieAwayWithinTheReportedTail)
{
    // Reversed, each segment reads back across twice its splice, so a pass lasts far longer than delay plus
    // splice; in ping-pong one recycle takes both voices.
    for (const float mode : { 1.0f, 2.0f })
    {
        SplinterRig s ({ { "recycle", 0.5f }, { "fbMode", mode }, { "analog", 0.0f }, { "lowCut", 0.0f }, { "highCut", 1.0f } });
        const double tail = s.splinter->getTailSeconds();
        const int burst = (int) rate, total = burst + (int) ((tail + 2.0) * rate);
        juce::AudioBuffer<float> in (2, total);
        in.clear();
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < burst; ++i)
                in.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
        const auto out = s.rig.render (*s.splinter, in);
        const float peak = std::max (out.getMagnitude (0, 0, total), out.getMagnitude (1, 0, total));
        int last = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                if (std::abs (out.getSample (ch, i)) > 1.0e-3f * peak)
                    last = std::max (last, i);
        EXPECT_LE ((last - burst) / rate, tail) << "mode " << mode;
        EXPECT_GT ((last - burst) / rate, 0.5 * tail) << "mode " << mode;
    }
}

TEST (Splinter, SaturationBoundsAndTheWetOnlyOutput)
{
    EXPECT_NEAR (SplinterEffect::saturate (100.0f), 0.7063f, 1e-3f);
    EXPECT_NEAR (SplinterEffect::saturate (-100.0f), -0.7063f, 1e-3f);
    EXPECT_EQ (SplinterEffect::saturate (0.0005f), 0.0005f);
    EXPECT_NEAR (SplinterEffect::saturate (0.8f), 0.8f / std::pow (1.0f + std::pow (1.415829f * 0.8f, 2.313f), 0.43233895f), 1e-6f);

    SplinterRig s ({ { "recycle", 0.0f }, { "analog", 0.0f }, { "sync", 0.0f }, { "reverse", 0.0f } });
    juce::AudioBuffer<float> click (2, 48000);
    click.clear();
    click.setSample (0, 0, 1.0f);
    click.setSample (1, 0, 1.0f);
    const auto out = s.rig.render (*s.splinter, click);
    // Nothing of the dry click: the voices read at least 10.7 ms back.
    EXPECT_LT (out.getMagnitude (0, 0, (int) (0.0107 * rate) - 2), 1e-6f);
    EXPECT_GT (out.getMagnitude (0, 0, 48000), 0.01f);
    EXPECT_EQ (countNonFinite (out), 0);
}

TEST (Splinter, MonoWritesOnlyItsChannelAndHotFeedbackStaysBounded)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        SplinterRig s ({ { "recycle", 1.0f }, { "fbMode", (float) mode } });
        juce::Random random (4);
        juce::AudioBuffer<float> noise (1, 96000);
        for (int i = 0; i < 96000; ++i)
            noise.setSample (0, i, 2.0f * random.nextFloat() - 1.0f);
        const auto out = s.rig.render (*s.splinter, noise);
        EXPECT_EQ (out.getNumChannels(), 1);
        EXPECT_EQ (countNonFinite (out), 0) << mode;
        EXPECT_LT (out.getMagnitude (0, 0, 96000), 8.0f) << mode;
    }
}
