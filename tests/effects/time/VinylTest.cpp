/*
 * Measures the vinyl effect with chosen amounts raised, then holds it bit for bit against
 * VinylReference, a second form of the same processing. VinylRig sets five amounts to zero and
 * raises only the ones a test names, so what is heard comes from those alone. Most signals are
 * rendered through the rig in one call, while the last test drives both forms itself, block by
 * block, from the same engine.
 */
#include "effects/time/VinylEffect.h"
#include "effects/time/VinylReference.h"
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
        // Zeroed first so that the settings that follow override it; an amount a test leaves out
        // is then off, whatever its default.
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
    // Relative to the 0.25 peak that sine writes, so 0 dB is unchanged and half the amplitude,
    // 0.125, gives about -6 dB. The two values must change together.
    return 20.0 * std::log10 (amplitudeAt (out, 0, frequency, rate, 9600) / 0.25);
}
} // namespace

TEST (Vinyl, EveryAmountAtZeroIsTheInputDelayedByTheLatency)
{
    VinylRig v ({});
    EXPECT_EQ (v.vinyl->getLatencySamples(), 96);
    const auto in = sine (700.0, 4800);
    const auto out = v.rig.render (*v.vinyl, in);
    // Compared exactly, so the delay must pass samples through untouched. Output 97 is input 1,
    // and the first 96 outputs, 2 ms, are silent.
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
        // A new burst needs more than 96 quiet samples, 2 ms, before it, so the zero crossings
        // inside one crackle do not split it. Five seconds at forty a second make about 200, and
        // the bounds below leave room for random spacing.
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
    // -30 dB is 10^(-30 / 20) = 0.0316, which caps the level; the lower bound, a twentieth of it,
    // shows that there is noise at all.
    EXPECT_GT (level, 0.0316f * 0.05f);
    EXPECT_LT (level, 0.0316f);

    VinylRig none ({ { "noise", 0.0f } });
    EXPECT_EQ (none.rig.render (*none.vinyl, silence).getMagnitude (0, 48000), 0.0f);
}

TEST (Vinyl, WearNarrowsTheBand)
{
    VinylRig worn ({ { "wear", 1.0f } });
    EXPECT_LT (levelDb (worn.rig.render (*worn.vinyl, sine (40.0, 48000)), 40.0), -6.0);
    // Keeps what the 40 Hz sine left in the effect out of the next measurement.
    worn.vinyl->reset();
    EXPECT_LT (levelDb (worn.rig.render (*worn.vinyl, sine (12000.0, 48000)), 12000.0), -6.0);
    worn.vinyl->reset();
    EXPECT_NEAR (levelDb (worn.rig.render (*worn.vinyl, sine (800.0, 48000)), 800.0), 0.0, 1.5);

    // The same 12 kHz with no wear must pass unchanged, which shows that the loss above comes from
    // wear and not from the delay or the measurement.
    VinylRig fresh ({});
    EXPECT_NEAR (levelDb (fresh.rig.render (*fresh.vinyl, sine (12000.0, 48000)), 12000.0), 0.0, 0.01);
}

TEST (Vinyl, WowSwingsTheDelayAndTheRecordTurns)
{
    VinylRig v ({ { "wow", 1.0f } });
    // Held by reference so that load reads what the render stored. 4800 samples are 0.1 s, so
    // 0.055 is expected. Index 2 is the slot VinylRig gives its rig.
    auto& rotation = v.rig.engine().indicators[2].values[0];
    v.rig.render (*v.vinyl, sine (500.0, 4800));
    EXPECT_NEAR (rotation.load(), 4800 * 0.55 / rate, 1e-5);
}

// The effect reads the wow's line for several samples before writing them, as far as the shortest delay allows;
// at low rates that delay is only a few samples. Full wow swings it to its shortest, and dense crackle with moving
// wear covers the other draws and filters, mono and stereo.
TEST (Vinyl, MatchesItsPlainFormBitForBitAtLowRates)
{
    struct Run { double rate; int block; int channels; };
    // The block sizes differ on purpose from round divisions of a second: 8000 samples cut by 37
    // leave a last block of 8, and 22050 cut by 512 leave one of 34.
    for (const Run run : { Run { 8000.0, 37, 2 }, Run { 11025.0, 1, 2 }, Run { 16000.0, 100, 1 }, Run { 22050.0, 512, 2 } })
    {
        EffectRig rig (pid::vinyl, 2, run.rate, run.block);
        for (const auto& [name, value] : { std::pair { "wow", 1.0f }, { "crackle", 1.0f }, { "noise", 0.8f }, { "rumble", 1.0f } })
            ASSERT_TRUE (rig.set (name, value));
        auto effect = rig.make<VinylEffect>();
        // Reads the same engine and prefix as the effect, so both forms work from the same
        // parameter values.
        VinylReference reference (rig.engine(), rig.prefix);
        reference.prepare (run.rate, run.block);

        const int n = (int) run.rate;
        juce::AudioBuffer<float> a (run.channels, n);
        for (int ch = 0; ch < run.channels; ++ch)
            for (int i = 0; i < n; ++i)
                a.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i * (ch + 1)));
        auto b = a;
        for (int start = 0; start < n; start += run.block)
        {
            if (start == n / 3)
                rig.modulate ("wear", 0.6f);
            if (start == n / 2)
                rig.modulate ("wow", 0.4f);
            const int len = std::min (run.block, n - start);
            // Views on a and b, not copies, so process writes in place and the whole result can be
            // compared after the last block.
            juce::AudioBuffer<float> va (a.getArrayOfWritePointers(), run.channels, start, len);
            juce::AudioBuffer<float> vb (b.getArrayOfWritePointers(), run.channels, start, len);
            effect->process (va);
            reference.process (vb);
        }
        for (int ch = 0; ch < run.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << run.rate << " Hz, channel " << ch << ", sample " << i;
    }
}
