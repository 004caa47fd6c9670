#include "effects/character/OverloadEffect.h"
#include "effects/character/OverloadNetwork.h"
#include "CharacterFixture.h"
#include "OverloadReferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using OverloadFixture = FixtureOf<OverloadEffect, pid::overload>;

const char* const styleNames[] = { "Tape", "Console", "Germanium", "Triode", "Pentode" };
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;

struct HeldOut
{
    juce::String name;
    std::vector<double> x;
};

// Signals none of the networks was trained on, at the network's input (after the drive, so from a quiet signal
// at no drive to a loud one at full drive): steady sines at several frequencies and levels, noise, and plucked
// strings, a quarter second each from rest.
std::vector<HeldOut> heldOutSignals()
{
    const int n = 12000;
    std::vector<HeldOut> cases;
    for (double f : { 110.0, 1000.0, 3500.0 })
        for (double level : { 0.03, 0.3, 3.0, 30.0, 300.0 })
        {
            std::vector<double> x ((size_t) n);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] = level * std::sin (twoPi * f * i / fs);
            cases.push_back ({ "sine " + juce::String (f) + " Hz at " + juce::String (level), std::move (x) });
        }
    juce::Random random (4242);
    for (double level : { 0.1, 1.0, 10.0, 100.0 })
    {
        std::vector<double> x ((size_t) n);
        for (auto& v : x)
            v = level * 0.5 * ((double) random.nextFloat() + random.nextFloat() + random.nextFloat() - 1.5);
        cases.push_back ({ "noise at " + juce::String (level), std::move (x) });
    }
    for (double f0 : { 98.0, 247.0 })
        for (double level : { 0.5, 5.0, 50.0 })
        {
            std::vector<double> x ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                const double t = i / fs;
                double s = 0.0;
                for (int h = 1; h <= 9; ++h)
                    s += std::sin (twoPi * f0 * h * t + 0.7 * h) * std::exp (-6.0 * std::pow (h, 0.7) * t) / h;
                x[(size_t) i] = level * s * (1.0 - std::exp (-t * 3000.0));
            }
            cases.push_back ({ "pluck " + juce::String (f0) + " Hz at " + juce::String (level), std::move (x) });
        }
    return cases;
}

// The shipped network as the effect runs it (the fast step, then the output coupling), from rest.
std::vector<double> runShipped (int style, const std::vector<double>& x)
{
    HiddenStateRing ring[2];
    ring[0].setToRest (overloadWeights[style]);
    std::vector<float> in (x.begin(), x.end()), out (x.size());
    const float* ins[2] = { in.data(), in.data() };
    float* outs[2] = { out.data(), out.data() };
    runOverloadNetwork (overloadNetwork (style), 1.0f, ring, ins, outs, 1, (int) x.size());
    OverloadEffect::DcBlocker blocker (fs);
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = blocker.run (0, out[i]);
    return y;
}
} // namespace

// Each network follows its reference model (the circuit sketch it was trained on) on held-out signals: the RMS
// over the signals of the error-to-signal ratio (RMS error over RMS reference, per signal) stays within 5 %.
TEST (OverloadNetwork, FollowsItsReferenceModelOnHeldOutSignals)
{
    const auto cases = heldOutSignals();
    for (int style = 0; style < overloadStyles; ++style)
    {
        SCOPED_TRACE (styleNames[style]);
        double sum = 0.0, worst = 0.0;
        juce::String worstCase;
        for (const auto& c : cases)
        {
            const auto net = runShipped (style, c.x);
            const auto ref = overloadref::run (style, c.x);
            double e = 0.0, r = 0.0;
            for (size_t i = 0; i < ref.size(); ++i)
            {
                e += (net[i] - ref[i]) * (net[i] - ref[i]);
                r += ref[i] * ref[i];
            }
            ASSERT_GT (r, 0.0) << c.name;
            const double ratio = std::sqrt (e / r);
            sum += ratio * ratio;
            if (ratio > worst)
            {
                worst = ratio;
                worstCase = c.name;
            }
        }
        const double figure = std::sqrt (sum / (double) cases.size());
        std::printf ("%-10s error-to-signal %.2f %% (worst %.2f %%, %s)\n", styleNames[style], 100.0 * figure,
                     100.0 * worst, worstCase.toRawUTF8());
        EXPECT_LT (figure, 0.05);
    }
}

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

        const std::pair<double, double> floors[] = { { 20.0, -0.3 }, { 50.0, -0.05 }, { 1000.0, -0.001 } };
        for (const auto& [hz, floorDb] : floors)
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
                OverloadFixture f (
                    { { "style", (float) style }, { "drive", 0.1f * (float) d }, { "punish", (float) punish } });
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

// The harmonics of a 1 kHz sine at -12 dBFS through the effect at its default drive, relative to the fundamental,
// against those of the style's reference model on the same input; the styles keep their characters (console
// mostly odd, triode even-rich, pentode more odd than even).
TEST (OverloadEffect, HarmonicsOfEachStyle)
{
    const int n = 48000, from = 24000;
    double level[overloadStyles][8] {};
    for (int style = 0; style < overloadStyles; ++style)
    {
        OverloadFixture f ({ { "style", (float) style } });
        const auto out = f.render (makeSignal (Signal::sine, n, fs, 1000.0, (float) std::pow (10.0, -12.0 / 20.0), 1));
        const double fundamental = amplitudeAt (out, 0, 1000.0, fs, from);

        // The reference on the network's input: the drive gain of the default setting, every filter flat.
        const double gain = std::pow (10.0, OverloadEffect::driveDecibels (style, 0.3f, false) / 20.0);
        std::vector<double> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = gain * std::pow (10.0, -12.0 / 20.0) * std::sin (twoPi * 1000.0 * i / fs);
        const auto ref = overloadref::run (style, x);
        juce::AudioBuffer<float> refBuffer (1, n);
        for (int i = 0; i < n; ++i)
            refBuffer.setSample (0, i, (float) ref[(size_t) i]);
        const double refFundamental = amplitudeAt (refBuffer, 0, 1000.0, fs, from);

        juce::String line = juce::String (styleNames[style]).paddedRight (' ', 10) + " H1 "
                            + juce::String (toDb (fundamental), 1) + " dBFS;";
        for (int h = 2; h <= 7; ++h)
        {
            level[style][h] = toDb (amplitudeAt (out, 0, 1000.0 * h, fs, from) / fundamental + 1.0e-12);
            const double refLevel = toDb (amplitudeAt (refBuffer, 0, 1000.0 * h, fs, from) / refFundamental + 1.0e-12);
            line << " H" << h << " " << juce::String (level[style][h], 1) << " (" << juce::String (refLevel, 1) << ")";
            // The harmonics that matter follow the reference's: within 3 dB, or off by less than 1 % of the
            // fundamental (-40 dB) where a weak one differs more in dB.
            if (refLevel > -40.0)
            {
                const double apart =
                    std::abs (std::pow (10.0, level[style][h] / 20.0) - std::pow (10.0, refLevel / 20.0));
                EXPECT_TRUE (std::abs (level[style][h] - refLevel) < 3.0 || apart < 0.01)
                    << styleNames[style] << " H" << h << ": " << level[style][h] << " dB against " << refLevel;
            }
        }
        std::printf ("%s dB\n", line.toRawUTF8());
    }
    EXPECT_LT (level[1][2], level[1][3]);   // console: odd
    EXPECT_GT (level[3][2], level[3][3]);   // triode: even
    EXPECT_LT (level[4][2], level[4][3]);   // pentode: odd
}
