#include "effects/character/LoudnessEffect.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using LoudnessFixture = FixtureOf<LoudnessEffect, pid::loudness>;

/** The shaper's gain at a frequency: the same quiet tone through the effect with and without the knobs. */
double shaperGainDb (int mode, float tilt, float focus, double hz, double fs = 48000.0)
{
    const auto input = makeSignal (Signal::sine, (int) fs, fs, hz, 0.01f);
    LoudnessFixture plain ({ { "mode", (float) mode }, { "amount", 0.0f } }, fs);
    LoudnessFixture shaped ({ { "mode", (float) mode }, { "amount", 0.0f }, { "tilt", 100.0f * tilt },
                              { "focus", 100.0f * focus } }, fs);
    const auto a = plain.render (input), b = shaped.render (input);
    const int from = (int) fs / 2;
    return toDb (amplitudeAt (b, 0, hz, fs, from) / amplitudeAt (a, 0, hz, fs, from));
}
} // namespace

TEST (LoudnessEffect, LatencyIsTheLookAheadAndNoneInLowLatency)
{
    LoudnessFixture f ({}, 44100.0);
    EXPECT_EQ (f.effect->getLatencySamples(), 88);
    f.effect->setLowLatency (true);
    EXPECT_EQ (f.effect->getLatencySamples(), 88);   // taken over at the next block
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    f.effect->process (block);
    EXPECT_EQ (f.effect->getLatencySamples(), 0);

    LoudnessFixture at48;
    EXPECT_EQ (at48.effect->getLatencySamples(), 96);
}

TEST (LoudnessEffect, TiltAndFocusTablesGiveTheirBandGains)
{
    struct Case { int mode; float tilt, focus; std::array<float, 4> db; };
    const Case cases[] = {
        { 2, 1.0f, 0.0f, { -9.39f, 0.57f, 11.25f, 20.12f } },
        { 2, 0.0f, 1.0f, { -0.24f, 8.42f, -0.25f, 0.0f } },
        { 3, 1.0f, 0.0f, { -2.86f, 5.33f, 10.63f, 16.73f } },
        { 3, 0.5f, 0.5f, { -5.52f - 0.24f, -0.73f + 0.71f, 3.77f + 3.89f, 6.95f - 0.14f } },
        // 0.3 lies a fifth of the way from the 0.25 point to the 0.5 point.
        { 2, 0.3f, 0.0f, { -3.47f + 0.2f * (-6.2f + 3.47f), 0.18f + 0.2f * 0.11f, 1.95f + 0.2f * 2.61f, 4.19f + 0.2f * 4.71f } },
    };
    for (const auto& c : cases)
    {
        const auto db = LoudnessEffect::bandGainsDb (c.mode, c.tilt, c.focus);
        for (size_t b = 0; b < 4; ++b)
            EXPECT_NEAR (db[b], c.db[b], 1.0e-4f) << "mode " << c.mode << " band " << b;
    }
}

TEST (LoudnessEffect, ShaperTiltsTheMultibandModesAndLeavesTheOthersAlone)
{
    // Full tilt in "Multiband": the low shelf's plateau sits near -9.39 dB and the top near +20 dB, with the
    // 2500 Hz peak lifting the middle.
    EXPECT_NEAR (shaperGainDb (2, 1.0f, 0.0f, 25.0), -9.39 + 0.1, 0.6);
    EXPECT_GT (shaperGainDb (2, 1.0f, 0.0f, 2500.0), 11.0);
    EXPECT_NEAR (shaperGainDb (2, 1.0f, 0.0f, 18000.0), 20.12, 1.5);
    EXPECT_NEAR (shaperGainDb (2, 0.0f, 1.0f, 400.0), 8.42, 0.3);
    EXPECT_NEAR (shaperGainDb (3, 0.0f, 1.0f, 2500.0), 5.78, 0.4);

    // "Squash" and "Maximizer" ignore the knobs, to the bit.
    for (int mode : { 0, 1 })
    {
        const auto input = makeSignal (Signal::noise, 8192, 48000.0, 0.0, 0.4f);
        LoudnessFixture plain ({ { "mode", (float) mode } });
        LoudnessFixture knobs ({ { "mode", (float) mode }, { "tilt", 80.0f }, { "focus", 60.0f } });
        const auto a = plain.render (input), b = knobs.render (input);
        float worst = 0.0f;
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        EXPECT_EQ (worst, 0.0f) << mode;
    }
}
