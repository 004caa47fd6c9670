/*
 * Drives the rotary effect with sums of sine tones and checks its two rotors, the horn and the
 * drum. The speeds are read from the effect itself and compared with an exponential glide, while
 * the balance test tells the rotors apart by frequency, a low tone for the drum and a high one for
 * the horn. The last test reads the values the effect publishes to the engine for its slot.
 */
#include "effects/time/RotaryEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

// Sums sines of amplitude 0.2, starting at phase zero and identical in the channels, so a
// difference between left and right in the output comes from the effect.
juce::AudioBuffer<float> tones (int numSamples, std::initializer_list<double> frequencies, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    b.clear();
    for (double f : frequencies)
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                b.addSample (ch, i, 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate));
    return b;
}
} // namespace

TEST (Rotary, FastSwitchGlidesWithTheRampTimeConstants)
{
    EffectRig rig (pid::rotary, 0, rate);
    auto rotary = rig.make<RotaryEffect>();
    // This block runs before the switch, so the glide below starts from the slow speeds.
    rig.render (*rotary, tones (512, { 440.0 }));
    EXPECT_DOUBLE_EQ (rotary->hornSpeed(), 0.8);
    EXPECT_DOUBLE_EQ (rotary->drumSpeed(), 0.67);

    rig.set ("fast", 1.0f);
    rig.render (*rotary, tones ((int) (0.8 * rate), { 440.0 }));
    // One time constant of 0.8 s for the horn; a quarter of one of 3.2 s for the drum.
    EXPECT_NEAR (rotary->hornSpeed(), 6.8 - 6.0 * std::exp (-1.0), 0.01);
    // The expected speeds are about 4.59 for the horn and 1.83 for the drum, which is still close
    // to its slow speed.
    EXPECT_NEAR (rotary->drumSpeed(), 5.9 - (5.9 - 0.67) * std::exp (-0.25), 0.01);
}

TEST (Rotary, WidthZeroIsMonoAndBalanceSelectsARotor)
{
    {
        EffectRig rig (pid::rotary, 0, rate);
        rig.set ("width", 0.0f);
        auto rotary = rig.make<RotaryEffect>();
        const auto out = rig.render (*rotary, tones (9600, { 200.0, 3000.0 }));
        for (int i = 0; i < 9600; ++i)
            ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    }
    struct Case { float balance; double heard, silent; };
    for (const auto& c : { Case { -1.0f, 200.0, 4000.0 }, Case { 1.0f, 4000.0, 200.0 } })
    {
        EffectRig rig (pid::rotary, 0, rate);
        rig.set ("balance", c.balance);
        rig.set ("drive", 0.0f);
        auto rotary = rig.make<RotaryEffect>();
        const auto out = rig.render (*rotary, tones (48000, { 200.0, 4000.0 }));
        const double heard = rms (out, 0, 4800);
        // The ratio below says nothing about the absolute level, so a nearly silent output has to
        // be ruled out here.
        EXPECT_GT (heard, 0.03) << c.balance;
        // The silenced rotor's band carries only the crossover's leakage.
        EXPECT_LT (amplitudeAt (out, 0, c.silent, rate, 4800) / amplitudeAt (out, 0, c.heard, rate, 4800), 0.1)
            << c.balance;
    }
}

TEST (Rotary, TheFirstBlockPublishesTheResetAnglesAndMonoWritesOneChannel)
{
    EffectRig rig (pid::rotary, 5, rate);
    auto rotary = rig.make<RotaryEffect>();
    // A reference to the slot's live values, so the loads after the second render see what that
    // block published.
    const auto& v = rig.engine().indicators[5].values;
    auto out = rig.render (*rotary, tones (256, { 300.0 }, 1));
    EXPECT_EQ (v[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (v[1].load(), juce::MathConstants<float>::halfPi);
    EXPECT_GT (rms (out, 0, 200), 0.01f);
    rig.render (*rotary, tones (256, { 300.0 }, 1));
    // The angle was still 0 after the first block, so a block publishes the angle it starts from,
    // and the movement shows one block later.
    EXPECT_GT (v[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (v[2].load(), 0.8f);
}
