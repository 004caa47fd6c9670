#include "effects/character/OverloadEffect.h"
#include "effects/character/OverloadNetwork.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using OverloadFixture = FixtureOf<OverloadEffect, pid::overload>;

const char* const styleNames[] = { "Tape", "Console", "Germanium", "Triode", "Pentode" };
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;
} // namespace

// The output coupling takes a steady offset away within a fraction of a second and keeps the low end: within
// 0.3 dB at 20 Hz and 0.05 dB at 50 Hz, at 44.1 and 96 kHz as at 48 kHz.
TEST (OverloadEffect, OutputCouplingRemovesDcAndKeepsTheLowEnd)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        OverloadEffect::DcBlocker offset (rate);
        float y = 0.0f;
        for (int i = 0; i < (int) (0.5 * rate); ++i)
            y = offset.run (0, 1.0f);
        EXPECT_LT (std::abs (y), 1.0e-5f);

        for (const auto& [hz, floorDb] : { std::pair { 20.0, -0.3 }, std::pair { 50.0, -0.05 }, std::pair { 1000.0, -0.001 } })
        {
            OverloadEffect::DcBlocker blocker (rate);
            const int n = (int) rate;
            juce::AudioBuffer<float> out (1, n);
            for (int i = 0; i < n; ++i)
                out.setSample (0, i, blocker.run (0, (float) std::sin (twoPi * hz * i / rate)));
            const double db = toDb (amplitudeAt (out, 0, hz, rate, n / 2));
            EXPECT_GT (db, floorDb) << hz << " Hz";
            EXPECT_LT (db, 0.01) << hz << " Hz";
        }
    }
}

// The effect's output carries no DC worth the name: for sines from -40 to 0 dBFS at 50 Hz to 5 kHz, in every
// style at every drive point of the curves, with and without punish, the mean over whole periods after the start
// is at least 60 dB below the output's RMS.
TEST (OverloadEffect, NoDcAtTheOutputForSines)
{
    const int settle = 12000, window = 9600;   // 0.2 s: whole periods of every frequency below
    const double frequencies[] = { 50.0, 200.0, 1000.0, 5000.0 };
    const double levelPairs[][2] = { { -40.0, -32.0 }, { -24.0, -16.0 }, { -8.0, 0.0 } };
    for (int style = 0; style < overloadStyles; ++style)
        for (int punish = 0; punish < 2; ++punish)
            for (int d = 0; d <= 10; ++d)
            {
                OverloadFixture f ({ { "style", (float) style }, { "drive", 0.1f * (float) d }, { "punish", (float) punish } });
                double worst = -1000.0;
                juce::String where;
                for (double hz : frequencies)
                    for (const auto& levels : levelPairs)
                    {
                        juce::AudioBuffer<float> input (2, settle + window);
                        for (int c = 0; c < 2; ++c)
                        {
                            const double a = std::pow (10.0, levels[c] / 20.0);
                            for (int i = 0; i < settle + window; ++i)
                                input.setSample (c, i, (float) (a * std::sin (twoPi * hz * i / fs)));
                        }
                        f.effect->reset();
                        const auto out = f.render (input);
                        for (int c = 0; c < 2; ++c)
                        {
                            double mean = 0.0, power = 0.0;
                            for (int i = settle; i < settle + window; ++i)
                            {
                                const double v = out.getSample (c, i);
                                mean += v;
                                power += v * v;
                            }
                            mean /= window;
                            const double rms = std::sqrt (power / window);
                            ASSERT_GT (rms, 0.0);
                            const double db = toDb (std::abs (mean) / rms + 1.0e-30);
                            if (db > worst)
                            {
                                worst = db;
                                where = juce::String (hz) + " Hz at " + juce::String (levels[c]) + " dBFS";
                            }
                        }
                    }
                EXPECT_LT (worst, -60.0) << styleNames[style] << " drive " << d / 10.0 << (punish ? " punish " : " ")
                                         << where;
            }
}
