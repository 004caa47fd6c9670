#include "effects/classic/Granular.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

struct GranularRig
{
    explicit GranularRig (std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        granular = rig.make<Granular>();
    }

    EffectRig rig { pid::granular, 7, rate };
    std::unique_ptr<Granular> granular;
};

juce::AudioBuffer<float> noise (int numSamples, int seed)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    return b;
}
} // namespace

TEST (Granular, UntransposedGrainsReplayTheInputAtTheirDelay)
{
    // Speed 1 and no spray: every grain reads 200 ms behind the recording point, the same on both channels, so the
    // output is the delayed input under one non-negative envelope.
    GranularRig g ({ { "spray", 0.0f }, { "width", 0.0f }, { "feedback", 0.0f } });
    const auto in = noise (96000, 30);
    const auto out = g.rig.render (*g.granular, in);
    constexpr int delay = 9600;
    float loudest = 0.0f;
    for (int i = delay; i < 96000; ++i)
    {
        const float l = in.getSample (0, i - delay), r = in.getSample (1, i - delay);
        const float outL = out.getSample (0, i), outR = out.getSample (1, i);
        ASSERT_NEAR (outL * r, outR * l, 1.0e-6f) << i;
        if (std::abs (l) > 0.05f)
        {
            ASSERT_GE (outL / l, -1.0e-6f) << i;
        }
        loudest = std::max (loudest, std::abs (outL));
    }
    EXPECT_GT (loudest, 0.1f);
    EXPECT_EQ (out.getMagnitude (0, 0, delay), 0.0f);
}

TEST (Granular, FastBackwardsLongGrainsNeverCrossTheRecordingPoint)
{
    // A rising ramp makes the record's age audible: a grain that ran across the recording point would jump
    // between the newest and the four-second-old samples. Backwards at up to eight times the speed, a 500 ms grain
    // would drift up to 4.5 s against the recording point, more than the record holds; it is shortened instead.
    GranularRig g ({ { "size", 500.0f }, { "density", 20.0f }, { "delay", 0.0f }, { "spray", 0.0f }, { "pitch", 24.0f },
                     { "pitchRand", 12.0f }, { "reverse", 1.0f }, { "width", 0.0f }, { "feedback", 0.0f } });
    const int total = 12 * (int) rate;
    juce::AudioBuffer<float> ramp (2, total);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ramp.setSample (ch, i, (float) i / (float) total);
    const auto out = g.rig.render (*g.granular, ramp);

    float largestStep = 0.0f, loudest = 0.0f;
    for (int i = 5 * (int) rate; i < total; ++i)
    {
        largestStep = std::max (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
        loudest = std::max (loudest, out.getSample (0, i));
    }
    EXPECT_GT (loudest, 0.1f);
    EXPECT_LT (largestStep, 0.002f);
}

TEST (Granular, TheTailFollowsTheFeedbackAndFreezeHoldsOnlyWhileTheSlotIsActive)
{
    GranularRig g ({});
    // 0.31 s a pass at feedback 0.2.
    EXPECT_NEAR (g.granular->getTailSeconds(), 0.31 * (std::log (0.001) / std::log (0.2) + 1.0), 1.0e-5);

    g.rig.set ("freeze", 1.0f);
    EXPECT_EQ (g.granular->getTailSeconds(), 1000000.0);
    g.rig.render (*g.granular, noise (48000, 31));
    g.granular->setBypassed (true);
    EXPECT_NEAR (g.granular->getTailSeconds(), 1.64, 0.01);
    g.granular->setBypassed (false);
    EXPECT_EQ (g.granular->getTailSeconds(), 1000000.0);
}

TEST (Granular, FrozenGrainsReplayTheRecordUntilTheSlotSwitchesOff)
{
    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "switched off" : "active");
        GranularRig g ({});
        g.rig.render (*g.granular, noise (96000, 32));
        g.rig.set ("freeze", 1.0f);
        g.granular->setBypassed (bypassed);
        // Frozen, the last four seconds play on through silence; switched off, the record takes the silence in
        // and the grains die away within the tail.
        const auto out = g.rig.render (*g.granular, silence (3 * 48000));
        const float late = out.getMagnitude (0, 2 * 48000, 48000);
        if (bypassed)
            EXPECT_LT (late, 1.0e-6f);
        else
            EXPECT_GT (late, 0.05f);
    }
}

TEST (Granular, GrainsThatReadAlikeSoundAsLoudAsScatteredOnes)
{
    // With no spray every grain reads the same samples and they add in amplitude; the level stays that of grains
    // spread at the default spray, from sparse to the densest cloud. The noise is kept below 6 kHz, where reading
    // between samples, as scattered grains do, costs it no level.
    struct Case { float density, size; };
    for (const auto& c : { Case { 20.0f, 80.0f }, Case { 50.0f, 200.0f }, Case { 100.0f, 500.0f } })
    {
        SCOPED_TRACE (std::to_string (c.density) + " a second, " + std::to_string (c.size) + " ms");
        double level[2] {};
        for (int k = 0; k < 2; ++k)
        {
            GranularRig g ({ { "density", c.density }, { "size", c.size }, { "spray", k == 0 ? 0.0f : 30.0f },
                             { "feedback", 0.0f } });
            auto in = noise (6 * 48000, 33);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = in.getNumSamples() - 1; i >= 7; --i)
                {
                    float sum = 0.0f;
                    for (int j = 0; j < 8; ++j)
                        sum += in.getSample (ch, i - j);
                    in.setSample (ch, i, 0.35f * sum);
                }
            const auto out = g.rig.render (*g.granular, in);
            level[k] = 0.5 * (rms (out, 0, 48000) + rms (out, 1, 48000));
        }
        EXPECT_NEAR (20.0 * std::log10 (level[0] / level[1]), 0.0, 1.0);
    }
}

TEST (Granular, TheLoopDiesAwayAtTheStrongestFeedback)
{
    // Grains in phase at half feedback, and the densest, longest cloud at the strongest feedback: after the noise,
    // each falls by 60 dB within its reported tail.
    struct Case { float feedback, spray, width; };
    for (const auto& c : { Case { 0.5f, 0.0f, 0.5f }, Case { 0.95f, 0.0f, 0.5f }, Case { 0.95f, 30.0f, 0.5f },
                           Case { 0.95f, 30.0f, 1.0f }, Case { 0.95f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE ("feedback " + std::to_string (c.feedback) + ", spray " + std::to_string (c.spray) + ", width "
                      + std::to_string (c.width));
        GranularRig g ({ { "density", 100.0f }, { "size", 500.0f }, { "delay", 10.0f }, { "spray", c.spray },
                         { "width", c.width }, { "feedback", c.feedback } });
        const auto loud = g.rig.render (*g.granular, noise (96000, 34));
        const float top = std::max (loud.getMagnitude (0, 0, 96000), loud.getMagnitude (1, 0, 96000));
        EXPECT_LT (top, 2.0f);
        const int tail = (int) std::ceil (g.granular->getTailSeconds() * rate);
        const auto after = g.rig.render (*g.granular, silence (tail + 4800));
        EXPECT_LT (std::max (after.getMagnitude (0, tail, 4800), after.getMagnitude (1, tail, 4800)), 1.0e-3f * top);
    }
}
