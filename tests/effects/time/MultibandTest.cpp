/*
 * Checks the three-band compressor by rendering noise and tones through an effect rig and
 * comparing output, published gain reduction and crossover frequencies with worked values. Each
 * test sets its parameters on the rig before making the compressor. The wet path is compared with
 * the compressor's own dry path, since its filters shift phase and the raw input would not match.
 */
#include "effects/time/MultibandCompressor.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> noise (int numSamples, float amplitude)
{
    juce::Random random (17);
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> sine (double frequency, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}
} // namespace

TEST (Multiband, RatioOneIsTheAllpassedDryPath)
{
    EffectRig rig (pid::multiband, 0, rate);
    // At ratio 1 the gain is 0 dB at every level, so the bands sum back unscaled and only the
    // crossover phase shift remains.
    for (const char* band : { "low", "mid", "high" })
        rig.set (juce::String (band) + "Ratio", 1.0f);
    auto comp = rig.make<MultibandCompressor>();
    const auto in = noise (24000, 0.9f);
    const auto wet = rig.render (*comp, in);
    auto dry = in;
    for (int start = 0; start < 24000; start += 512)
    {
        // The view shares dry's memory, so processDry works in place. The last piece has 448
        // samples.
        juce::AudioBuffer<float> view (dry.getArrayOfWritePointers(), 2, start, juce::jmin (512, 24000 - start));
        comp->processDry (view, view.getNumSamples());
    }
    EXPECT_LT (maxAbsDifference (wet, dry), 1e-5f);
    EXPECT_GT (maxAbsDifference (dry, in), 0.01f);   // the dry path really is allpassed
}

TEST (Multiband, KneeAndSettledReductionArePublished)
{
    // Arguments are dB over the threshold and the ratio. Above the knee the gain is over * (1 /
    // ratio - 1), so 9 * (1/3 - 1) = -6. The other values fit a quadratic knee from -3 to +3 dB:
    // at 0, (0 + 3)^2 / 12 * (-2/3) = -0.5.
    EXPECT_FLOAT_EQ (MultibandCompressor::kneeGainDb (9.0f, 3.0f), -6.0f);
    EXPECT_FLOAT_EQ (MultibandCompressor::kneeGainDb (3.0f, 3.0f), -2.0f);
    EXPECT_FLOAT_EQ (MultibandCompressor::kneeGainDb (0.0f, 3.0f), -0.5f);
    EXPECT_EQ (MultibandCompressor::kneeGainDb (-3.0f, 3.0f), 0.0f);
    EXPECT_EQ (MultibandCompressor::kneeGainDb (30.0f, 1.0f), 0.0f);

    // A 1 kHz tone lies in the mid band: peaks 9 dB over its -18 dB threshold settle at 6 dB of reduction.
    EffectRig rig (pid::multiband, 4, rate);
    rig.set ("attack", 0.1f);
    auto comp = rig.make<MultibandCompressor>();
    rig.render (*comp, sine (1000.0, 48000, std::pow (10.0f, -9.0f / 20.0f)));
    const auto& shown = rig.engine().indicators[4].values;
    EXPECT_NEAR (shown[1].load(), -6.0f, 0.3f);
    EXPECT_EQ (shown[0].load(), 0.0f);
    EXPECT_EQ (shown[2].load(), 0.0f);
}

TEST (Multiband, CrossoversKeepTheirOrderAndStayBelowNyquist)
{
    {
        EffectRig rig (pid::multiband, 0, rate);
        // 700 is less than 1.414 * 600 = 848.4, so the high crossover is pushed up and the low one
        // stays.
        rig.set ("lowFreq", 600.0f);
        rig.set ("highFreq", 700.0f);
        auto comp = rig.make<MultibandCompressor>();
        EXPECT_FLOAT_EQ (comp->lowCrossover(), 600.0f);
        EXPECT_FLOAT_EQ (comp->highCrossover(), 1.414f * 600.0f);
    }
    EffectRig rig (pid::multiband, 0, 8000.0);
    // Nyquist is 4000 Hz here, and the high crossover is held at 0.499 * 8000 = 3992.
    rig.set ("highFreq", 12000.0f);
    auto comp = rig.make<MultibandCompressor>();
    EXPECT_FLOAT_EQ (comp->highCrossover(), 3992.0f);
}
