#include "effects/character/PummelEffect.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using PummelFixture = FixtureOf<PummelEffect, pid::pummel>;

/** The response in dB of taps at a frequency. */
double tapsDb (const std::vector<float>& taps, int length, double hz, double fs)
{
    std::complex<double> sum;
    for (int j = 0; j < length; ++j)
        sum += (double) taps[(size_t) j] * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / fs * j);
    return toDb (std::abs (sum));
}
} // namespace

TEST (PummelEffect, LatencyFollowsTheSampleRateAndNeverFallsBelowEight)
{
    const struct { double rate; int latency; } cases[] = { { 44100.0, 59 }, { 48000.0, 64 }, { 96000.0, 128 },
                                                           { 8000.0, 11 }, { 4000.0, 8 } };
    for (const auto& c : cases)
    {
        PummelFixture f ({}, c.rate);
        EXPECT_EQ (f.effect->getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (f.effect->firLength(), 2 * c.latency + 1);
    }
}

TEST (PummelEffect, GainCurveAndCrushFollowTheirFormulas)
{
    struct Case { float level, out; };
    // Below the knee unchanged, 13:1 above it, and the knee's quadratic in between; continuous at both edges.
    const Case cases[] = { { -60.0f, -60.0f }, { -28.65f, -28.65f }, { -19.8f, -19.8f - 0.9230769f * 8.85f * 8.85f / 35.4f },
                           { 0.0f, 19.8f / 13.0f - 19.8f }, { -10.95f, 8.85f / 13.0f - 19.8f } };
    for (const auto& c : cases)
        EXPECT_NEAR (PummelEffect::gainCurve (c.level), c.out, 2.0e-3f) << c.level;
    for (float edge : { -28.65f, -10.95f })
        EXPECT_NEAR (PummelEffect::gainCurve (edge - 1.0e-3f), PummelEffect::gainCurve (edge + 1.0e-3f), 3.0e-3f);

    EXPECT_NEAR (PummelEffect::crushDb (0.0f), 5.48f, 1.0e-4f);
    EXPECT_NEAR (PummelEffect::crushDb (0.3f), 16.56f, 0.01f);
    EXPECT_NEAR (PummelEffect::crushDb (1.0f), 37.7f, 1.0e-4f);
    EXPECT_NEAR (PummelEffect::crushDb (7.0f), 37.7f, 1.0e-4f);
    EXPECT_NEAR (PummelEffect::softClip (0.01f), 0.01f, 1.0e-6f);
    EXPECT_NEAR (PummelEffect::softClip (1000.0f), 0.34f, 1.0e-4f);
}

TEST (PummelEffect, ToneTableGivesItsTellingRowsAndTheFirFollowsIt)
{
    // Columns 0, 21, 35, 42, 49, 56, 63 of the rows for darkness 0, 0.25, 0.5, 0.75 and 1.
    const double columns[] = { 0, 21, 35, 42, 49, 56, 63 };
    const float rows[5][7] = { { 0.15f, 0.15f, 0.14f, 0.12f, -0.07f, -0.84f, -2.55f },
                               { 0.15f, 0.15f, 0.15f, 0.12f, -0.07f, -6.14f, -18.5f },
                               { 0.17f, 0.17f, 0.12f, -0.41f, -6.76f, -22.13f, -34.63f },
                               { -0.91f, -0.96f, -2.16f, -6.87f, -22.63f, -38.0f, -50.02f },
                               { -5.37f, -5.46f, -7.64f, -16.46f, -40.26f, -55.0f, -65.55f } };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
        {
            const float hz = 20.0f * std::pow (1200.0f, (float) (columns[c] / 63.0));
            EXPECT_NEAR (PummelEffect::toneDb (0.25f * (float) r, hz), rows[r][c], 0.01f) << "row " << 5 * r << " col " << columns[c];
        }

    // The family stays within its range and darkens monotonically.
    float lowest = 0.0f, highest = -100.0f;
    for (int row = 0; row <= 20; ++row)
        for (int column = 0; column < 64; ++column)
        {
            const float v = PummelEffect::toneDb ((float) row / 20.0f, 20.0f * std::pow (1200.0f, (float) column / 63.0f));
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
    for (int step = 0; step <= 200; ++step)
        for (float hz = 20.0f; hz <= 24000.0f; hz *= 1.05f)
        {
            const float v = PummelEffect::toneDb ((float) step / 200.0f, hz);
            if (step > 0)
            {
                ASSERT_LE (v, PummelEffect::toneDb ((float) (step - 1) / 200.0f, hz) + 0.05f) << step << " " << hz;
            }
        }
    EXPECT_NEAR (lowest, -70.23f, 0.01f);
    EXPECT_NEAR (highest, 0.33f, 0.01f);

    // The linear-phase FIR lands on the table (within its window's smoothing), and the taps the audio thread
    // interpolates match the exact design between the precomputed steps.
    PummelFixture f;
    const int length = f.effect->firLength();
    std::vector<float> exact ((size_t) length + 8), interpolated ((size_t) length + 8);
    for (float darkness : { 0.0f, 0.37f, 0.61f, 1.0f })
    {
        SCOPED_TRACE (darkness);
        std::fill (interpolated.begin(), interpolated.end(), 0.0f);
        f.effect->designTone (exact, darkness);
        f.effect->toneTaps (interpolated, darkness);
        for (double hz : { 100.0, 1000.0, 3000.0, 8000.0 })
        {
            EXPECT_NEAR (tapsDb (exact, length, hz, 48000.0), PummelEffect::toneDb (darkness, (float) hz), 0.6) << hz;
            EXPECT_NEAR (tapsDb (interpolated, length, hz, 48000.0), tapsDb (exact, length, hz, 48000.0), 0.05) << hz;
        }
        for (int j = 0; j < length; ++j)
            ASSERT_NEAR (exact[(size_t) j], exact[(size_t) (length - 1 - j)], 1.0e-6f);   // symmetric: linear phase
    }
}

TEST (PummelEffect, LoudNoiseThenSilenceEndsInSilence)
{
    for (Settings s : { Settings {}, Settings { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 1.0f }, { "fast", 0.0f } } })
    {
        PummelFixture f (s);
        f.render (makeSignal (Signal::noise, 96000, 48000.0, 0.0, 1.0f));
        const auto tail = f.silence (3.0);
        const int n = tail.getNumSamples();
        double sum = 0.0;
        for (int i = n - 4800; i < n; ++i)
            sum += tail.getSample (0, i);
        EXPECT_LT (tail.getMagnitude (n - 4800, 4800), 1.0e-6f);
        EXPECT_LT (std::abs (sum / 4800.0), 1.0e-8);
    }
}

TEST (PummelEffect, SquashesLoudInputAndStaysBoundedAtExtremes)
{
    // A loud tone comes out far below a quiet one's gain; the soft clipper at 0.34 and the FIR bound the output.
    const auto loud = makeSignal (Signal::sine, 48000, 48000.0, 200.0, 1.0f);
    const auto quiet = makeSignal (Signal::sine, 48000, 48000.0, 200.0, 0.001f);
    PummelFixture a, b;
    const auto outLoud = a.render (loud), outQuiet = b.render (quiet);
    const double loudGain = amplitudeAt (outLoud, 0, 200.0, 48000.0, 24000) / 1.0;
    const double quietGain = amplitudeAt (outQuiet, 0, 200.0, 48000.0, 24000) / 0.001;
    EXPECT_LT (toDb (loudGain), toDb (quietGain) - 20.0);

    for (Settings s : { Settings { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 0.0f } },
                        Settings { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 1.0f }, { "fast", 0.0f } },
                        Settings { { "crush", 0.0f }, { "crunch", 0.0f }, { "darkness", 0.5f } } })
    {
        PummelFixture f (s);
        auto hot = makeSignal (Signal::noise, 48000, 48000.0, 0.0, 1.0f);
        hot.applyGain (1000.0f);
        const auto out = f.render (hot);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1.0f);
    }
}

TEST (PummelEffect, AMovingDarknessFadesBetweenResponsesWithoutJumps)
{
    // Darkness swept every block: each step is faded in over its block, so the output never jumps.
    PummelFixture f;
    const auto input = makeSignal (Signal::sine, 48000, 48000.0, 6000.0, 0.05f);
    auto out = input;
    float largestStep = 0.0f, previous = 0.0f;
    for (int start = 0, b = 0; start < out.getNumSamples(); start += 512, ++b)
    {
        f.rig.modulate ("darkness", 0.5f + 0.5f * std::sin (0.3f * (float) b));
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (512, out.getNumSamples() - start));
        f.effect->process (view);
        for (int i = 0; i < view.getNumSamples(); ++i)
        {
            if (start + i > 4800)
                largestStep = std::max (largestStep, std::abs (view.getSample (0, i) - previous));
            previous = view.getSample (0, i);
        }
    }
    // A 6 kHz sine of the output's amplitude moves at most 2 pi 6000 / 48000 of it per sample.
    EXPECT_LT (largestStep, 0.8f * out.getMagnitude (0, 4800, 43200) + 1.0e-4f);
}
