/*
 * Checks a ring modulator in three ways: its carrier waveform as a pure function of phase, its
 * rendered output as a spectrum, and its per-block counter. A sine input makes the product visible
 * as two sidebands, while a constant input of 1 lets the carrier through as the output. Parameters
 * are set on the rig before the effect is made from it.
 */
#include "effects/classic/RingMod.h"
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
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}
} // namespace

TEST (RingMod, CarrierShapesAtTellingPhases)
{
    // Shapes 0 to 2 and the out-of-range 9 must agree at these phases: zero at the start of the
    // cycle and the peak of 1 a quarter of the way in.
    for (int shape : { 0, 1, 2, 9 })
    {
        EXPECT_NEAR (RingMod::carrierShape (shape, 0.25), 1.0f, 1e-6f) << shape;
        EXPECT_NEAR (RingMod::carrierShape (shape, 0.0), 0.0f, 1e-6f) << shape;
    }
    // Shape 2 is steep: a twentieth of a cycle in it has nearly reached its peak, where a plain
    // sine would be at 0.309.
    EXPECT_NEAR (RingMod::carrierShape (2, 0.05), 0.9859f, 1e-4f);
    EXPECT_NEAR (RingMod::carrierShape (1, 0.125), 0.5f, 1e-6f);   // a straight triangle edge
    EXPECT_DOUBLE_EQ (RingMod::spreadRatio (1.0f), 1.5);
    EXPECT_DOUBLE_EQ (RingMod::spreadRatio (0.0f), 1.0);
}

TEST (RingMod, BiasOneIsTheInputAndBiasZeroLeavesOnlySidebands)
{
    for (int shape = 0; shape < 3; ++shape)
    {
        EffectRig rig (pid::ringmod, 0, rate);
        rig.set ("bias", 1.0f);
        rig.set ("shape", (float) shape);
        auto ring = rig.make<RingMod>();
        const auto in = sine (1000.0, 4800);
        // The comparison is exact, so at bias 1 no trace of the carrier may remain, not even
        // rounding.
        EXPECT_EQ (maxAbsDifference (rig.render (*ring, in), in), 0.0f) << shape;
    }

    EffectRig rig (pid::ringmod, 0, rate);
    auto ring = rig.make<RingMod>();
    const auto out = rig.render (*ring, sine (1000.0, 48000));
    // The product 0.5 sin a sin b equals 0.25 cos (a - b) - 0.25 cos (a + b). The default carrier
    // of 220 Hz thus puts 0.25 at 780 Hz and at 1220 Hz, and nothing at the 1 kHz input.
    EXPECT_NEAR (amplitudeAt (out, 0, 780.0, rate, 4800, 43200), 0.25, 0.005);
    EXPECT_NEAR (amplitudeAt (out, 0, 1220.0, rate, 4800, 43200), 0.25, 0.005);
    EXPECT_LT (amplitudeAt (out, 0, 1000.0, rate, 4800, 43200), 1e-3);
}

TEST (RingMod, SpreadSpeedsTheRightCarrierAndMonoUsesTheLeft)
{
    EffectRig rig (pid::ringmod, 0, rate);
    rig.set ("spread", 1.0f);
    rig.set ("freq", 200.0f);
    auto ring = rig.make<RingMod>();
    juce::AudioBuffer<float> dc (2, 9600);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 1.0f, 9600);
    const auto out = rig.render (*ring, dc);
    // A constant input shows the carrier itself.
    EXPECT_NEAR (amplitudeAt (out, 0, 200.0, rate), 1.0, 1e-3);
    // Full spread multiplies the right carrier by 1.5, so 200 Hz becomes 300 Hz.
    EXPECT_NEAR (amplitudeAt (out, 1, 300.0, rate), 1.0, 1e-3);

    ring->reset();
    juce::AudioBuffer<float> mono (1, 480);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 1.0f, 480);
    const auto monoOut = rig.render (*ring, mono);
    // Sample 60 lies at phase 60 x 200 / 48000 = 0.25 after the reset, the peak of the left
    // carrier. The right one would be at phase 0.375, about 0.707, so the check tells them apart.
    EXPECT_NEAR (monoOut.getSample (0, 60), RingMod::carrierShape (0, 60 * 200.0 / rate), 1e-5f);
}

TEST (RingMod, TheBlockCounterWrapsAndNothingRunsBeforePrepare)
{
    EffectRig rig (pid::ringmod, 4, rate);
    auto& counter = rig.engine().indicators[4].values[0];
    // Constructed directly instead of through the rig's make, so it has not been prepared and must
    // leave the buffer untouched.
    RingMod unprepared (rig.engine(), rig.prefix);
    auto in = sine (500.0, 64);
    auto copy = in;
    unprepared.process (copy);
    EXPECT_EQ (maxAbsDifference (copy, in), 0.0f);

    auto ring = rig.make<RingMod>();
    // Starting three short of 4096 brings the wrap within four renders. One 64-sample render
    // advances the count by one.
    counter.store (4093.0f);
    std::vector<float> seen;
    for (int b = 0; b < 4; ++b)
    {
        rig.render (*ring, in);
        seen.push_back (counter.load());
    }
    EXPECT_EQ (seen, (std::vector<float> { 4094.0f, 4095.0f, 0.0f, 1.0f }));
}
