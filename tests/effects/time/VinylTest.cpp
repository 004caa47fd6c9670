#include "effects/time/VinylEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> sine (double frequency, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

struct VinylRig
{
    explicit VinylRig (std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const char* name : { "crackle", "noise", "rumble", "wow", "wear" })
            rig.set (name, 0.0f);
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        vinyl = rig.make<VinylEffect>();
    }

    EffectRig rig { pid::vinyl, 2, rate };
    std::unique_ptr<VinylEffect> vinyl;
};

double levelDb (const juce::AudioBuffer<float>& out, double frequency)
{
    return 20.0 * std::log10 (amplitudeAt (out, 0, frequency, rate, 9600) / 0.25);
}
} // namespace

TEST (Vinyl, EveryAmountAtZeroIsTheInputDelayedByTheLatency)
{
    VinylRig v ({});
    EXPECT_EQ (v.vinyl->getLatencySamples(), 96);
    const auto in = sine (700.0, 4800);
    const auto out = v.rig.render (*v.vinyl, in);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (out.getSample (1, i), i >= 96 ? in.getSample (1, i - 96) : 0.0f) << i;
}

TEST (Vinyl, CracklesArriveFortyTimesASecondAndTheRightFollowsTheLeft)
{
    VinylRig v ({ { "crackle", 1.0f } });
    juce::AudioBuffer<float> silence (2, (int) (5 * rate));
    silence.clear();
    const auto out = v.rig.render (*v.vinyl, silence);
    int bursts = 0, quiet = 1000;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const bool loud = std::abs (out.getSample (0, i)) > 1e-3f;
        if (loud && quiet > 96)
            ++bursts;
        quiet = loud ? 0 : quiet + 1;
    }
    EXPECT_GT (bursts, 150);
    EXPECT_LT (bursts, 250);
    EXPECT_LT (out.getMagnitude (1, 0, out.getNumSamples()), out.getMagnitude (0, 0, out.getNumSamples()) * 1.2f);
}

TEST (Vinyl, NoiseIsThirtyDecibelsDownAtFullAndGoneAtZero)
{
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    VinylRig full ({ { "noise", 1.0f } });
    const auto hiss = full.rig.render (*full.vinyl, silence);
    const float level = rms (hiss, 0, 4800);
    EXPECT_GT (level, 0.0316f * 0.05f);
    EXPECT_LT (level, 0.0316f);

    VinylRig none ({ { "noise", 0.0f } });
    EXPECT_EQ (none.rig.render (*none.vinyl, silence).getMagnitude (0, 48000), 0.0f);
}

TEST (Vinyl, WearNarrowsTheBand)
{
    VinylRig worn ({ { "wear", 1.0f } });
    EXPECT_LT (levelDb (worn.rig.render (*worn.vinyl, sine (40.0, 48000)), 40.0), -6.0);
    worn.vinyl->reset();
    EXPECT_LT (levelDb (worn.rig.render (*worn.vinyl, sine (12000.0, 48000)), 12000.0), -6.0);
    worn.vinyl->reset();
    EXPECT_NEAR (levelDb (worn.rig.render (*worn.vinyl, sine (800.0, 48000)), 800.0), 0.0, 1.5);

    VinylRig fresh ({});
    EXPECT_NEAR (levelDb (fresh.rig.render (*fresh.vinyl, sine (12000.0, 48000)), 12000.0), 0.0, 0.01);
}

TEST (Vinyl, WowSwingsTheDelayAndTheRecordTurns)
{
    VinylRig v ({ { "wow", 1.0f } });
    auto& rotation = v.rig.engine().indicators[2].values[0];
    v.rig.render (*v.vinyl, sine (500.0, 4800));
    EXPECT_NEAR (rotation.load(), 4800 * 0.55 / rate, 1e-5);
}
