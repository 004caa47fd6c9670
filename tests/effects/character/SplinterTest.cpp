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
    SplinterRig none ({ { "recycle", 0.0f } });
    // The longest loop: voice 0, 250 ms delay plus 250 ms splice.
    EXPECT_NEAR (none.splinter->getTailSeconds(), 2.0 * 0.5 + 0.1, 1e-9);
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
