#include "effects/character/OverloadEffect.h"
#include "effects/character/OverloadNetwork.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using OverloadFixture = FixtureOf<OverloadEffect, pid::overload>;

const char* const styleNames[] = { "Tape", "Console", "Germanium", "Triode", "Pentode" };

std::complex<double> response (const OverloadEffect::Section& s, double hz, double fs)
{
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / fs);
    return ((double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z1 * z1)
           / (1.0 + (double) s.a1 * z1 + (double) s.a2 * z1 * z1);
}

double responseDb (const OverloadEffect::Section& s, double hz, double fs) { return toDb (std::abs (response (s, hz, fs))); }

bool isPassThrough (const OverloadEffect::Section& s)
{
    return s.b0 == 1.0f && s.b1 == 0.0f && s.b2 == 0.0f && s.a1 == 0.0f && s.a2 == 0.0f;
}
} // namespace

TEST (OverloadNetwork, FastExpFollowsExpAndClampsItsRange)
{
    double worst = 0.0;
    for (float x = -80.0f; x <= 80.0f; x += 0.01f)
        worst = std::max (worst, std::abs (fastExp (x) / std::exp ((double) x) - 1.0));
    EXPECT_LT (worst, 2.0e-5);   // the degree-6 series' own error on the fraction
    EXPECT_EQ (fastExp (1000.0f), fastExp (87.0f));
    EXPECT_EQ (fastExp (-1000.0f), fastExp (-87.0f));
    EXPECT_GT (fastExp (-87.0f), 0.0f);
    EXPECT_NEAR (fastTanh (-0.5f), std::tanh (-0.5), 1.0e-6);
    EXPECT_NEAR (fastSigmoid (2.0f), 1.0 / (1.0 + std::exp (-2.0)), 1.0e-6);
}

// The sizes, biases and rest outputs of the five models, a few of their weights, and the rest invariant: one
// zero-input step from rest returns the rest state, and the read-out there is the rest output.
TEST (OverloadNetwork, ModelsHoldTheirStatedValuesAndRestState)
{
    const struct { int hidden; float outputBias, restOutput; } stated[] = {
        { 24, -0.0365583f, 0.0000575818f }, { 32, 0.00258959f, -0.000577046f }, { 48, -0.0842694f, 0.000864275f },
        { 24, -0.0303226f, 0.0000826959f }, { 24, 0.0037835f, -0.000438792f },
    };
    for (int style = 0; style < overloadStyles; ++style)
    {
        SCOPED_TRACE (styleNames[style]);
        const auto& m = overloadWeights[style];
        ASSERT_EQ (m.hidden, stated[style].hidden);
        EXPECT_FLOAT_EQ (m.outputBias, stated[style].outputBias);
        EXPECT_FLOAT_EQ (m.restOutput, stated[style].restOutput);

        double readOut = m.outputBias;
        for (int k = 0; k < m.hidden; ++k)
            readOut += (double) m.rest[k] * m.output[k];
        EXPECT_NEAR (readOut, m.restOutput, 1.0e-6);

        HiddenStateRing ring;
        ring.setToRest (m);
        const float zero = 0.0f;
        float out = 1.0f;
        stepOverloadNetwork (m, 1.0f, &ring, &zero, &out, 1);
        EXPECT_EQ (out, 0.0f);
        for (int k = 0; k < m.hidden; ++k)
            EXPECT_EQ (ring.slots[(size_t) ring.index][(size_t) k], m.rest[k]) << "unit " << k;
    }

    EXPECT_FLOAT_EQ (overloadWeights[0].input[0], -0.24004f);
    EXPECT_FLOAT_EQ (overloadWeights[0].input[1], -0.649292f);
    EXPECT_FLOAT_EQ (overloadWeights[1].input[0], 2.20996f);
    EXPECT_FLOAT_EQ (overloadWeights[1].input[1], -0.218944f);
    EXPECT_FLOAT_EQ (overloadWeights[2].input[0], -1.47369f);
    EXPECT_FLOAT_EQ (overloadWeights[2].input[1], 0.0447053f);
    EXPECT_FLOAT_EQ (overloadWeights[0].recurrent[0], 0.881839f);
    EXPECT_FLOAT_EQ (overloadWeights[0].recurrent[1], 0.519329f);
    EXPECT_FLOAT_EQ (overloadWeights[0].recurrent[2], 1.49738f);
    EXPECT_NEAR (overloadWeights[2].rest[0], -0.880245f, 1.0e-6);
    EXPECT_NEAR (overloadWeights[2].rest[1], 0.141781f, 1.0e-6);
    EXPECT_NEAR (overloadWeights[2].rest[2], 0.096447f, 1.0e-6);
}

// After a loud burst the state returns to rest in silence, and at 96 kHz the recurrence reads two samples back.
TEST (OverloadNetwork, SettlesBackToRestAfterALoudBurst)
{
    for (int style = 0; style < overloadStyles; ++style)
        for (float delay : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (styleNames[style]) + " delay " + juce::String (delay));
            const auto& m = overloadWeights[style];
            HiddenStateRing ring;
            ring.setToRest (m);
            float out = 0.0f, peakOut = 0.0f;
            for (int i = 0; i < 4800; ++i)
            {
                const float x = 500.0f * (float) std::sin (0.03 * i);
                stepOverloadNetwork (m, delay, &ring, &x, &out, 1);
                ASSERT_TRUE (std::isfinite (out));
                peakOut = std::max (peakOut, std::abs (out));
            }
            EXPECT_LT (peakOut, 4.0f);
            const float zero = 0.0f;
            for (int i = 0; i < 96000; ++i)
                stepOverloadNetwork (m, delay, &ring, &zero, &out, 1);
            EXPECT_LT (std::abs (out), 1.0e-4f);
        }
}

TEST (OverloadEffect, DriveTrimAndAutoDecibels)
{
    EXPECT_EQ (OverloadEffect::driveDecibels (0, 0.0f, false), 0.0f);
    EXPECT_NEAR (OverloadEffect::driveDecibels (0, 0.0f, true), 13.5708f, 1.0e-4f);
    EXPECT_NEAR (OverloadEffect::driveDecibels (0, 1.0f, true), 34.1074f + 17.5407f, 1.0e-4f);
    EXPECT_NEAR (OverloadEffect::driveDecibels (3, 0.25f, false), 0.5f * (4.71754f + 7.11099f), 1.0e-4f);
    EXPECT_NEAR (OverloadEffect::driveDecibels (1, 0.75f, true), 0.5f * (22.1634f + 25.2564f) + 0.5f * (15.9387f + 15.9759f), 1.0e-4f);
    EXPECT_NEAR (OverloadEffect::driveDecibels (9, 2.0f, false), 31.4588f, 1.0e-4f);   // style and drive clamped

    EXPECT_NEAR (OverloadEffect::levelTrimDecibels (0, -5.0f), -0.156439f, 1.0e-6f);
    EXPECT_NEAR (OverloadEffect::levelTrimDecibels (0, 60.0f), 0.0491474f, 1.0e-6f);
    EXPECT_NEAR (OverloadEffect::levelTrimDecibels (2, 12.625f),
                 1.07187f + (12.625f - 9.49077f) / (15.7605f - 9.49077f) * (0.222439f - 1.07187f), 1.0e-5f);

    EXPECT_EQ (OverloadEffect::autoAttenuationDecibels (0, 0.0f, false), 0.0f);
    EXPECT_NEAR (OverloadEffect::autoAttenuationDecibels (0, 1.0f, false), 24.0f * (1.0f - 0.329f), 1.0e-4f);
    EXPECT_NEAR (OverloadEffect::autoAttenuationDecibels (4, 0.375f, true), 24.0f - 12.0f * (0.875f + 0.819f), 1.0e-4f);
}

// The filter sections at the knob settings where they must be neutral or take a stated shape.
TEST (OverloadEffect, FilterSectionsAtTheirEnds)
{
    {
        OverloadFixture f;   // low cut 0, tone flat, high cut off
        const auto& s = f.effect->sections();
        EXPECT_TRUE (isPassThrough (s[0]));
        for (double hz : { 20.0, 150.0, 1000.0, 5000.0, 18000.0 })
        {
            EXPECT_NEAR (responseDb (s[1], hz, 48000.0), 0.0, 1.0e-4) << hz;
            EXPECT_NEAR (responseDb (s[2], hz, 48000.0), 0.0, 1.0e-4) << hz;
        }
        for (size_t k = 3; k < 6; ++k)
            EXPECT_TRUE (isPassThrough (s[k]));
    }
    {
        // 32-bit coefficients of a corner this low shift the shelf's floor by about a tenth of a dB.
        OverloadFixture f ({ { "thump", 1.0f } });
        EXPECT_NEAR (responseDb (f.effect->sections()[0], 0.01, 48000.0), -8.23724, 0.2);
        EXPECT_NEAR (responseDb (f.effect->sections()[0], 15000.0, 48000.0), 0.0, 0.05);
    }
    {
        OverloadFixture f ({ { "lowCut", 0.5f } });
        EXPECT_NEAR (responseDb (f.effect->sections()[0], 0.01, 48000.0), -33.6054, 0.2);
    }
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        OverloadFixture f ({ { "steep", 1.0f } }, fs);
        const auto& s = f.effect->sections();
        for (size_t k = 3; k < 6; ++k)
            EXPECT_EQ (isPassThrough (s[k]), fs < 96000.0) << fs << " section " << k;
        if (fs == 96000.0)
        {
            EXPECT_LT (responseDb (s[3], 30000.0, fs), -3.0);
        }
    }
    {
        OverloadFixture f ({ { "tone", 0.0f } });   // dark: +6.2 dB lows, -19.2 dB highs
        EXPECT_NEAR (responseDb (f.effect->sections()[1], 0.01, 48000.0), 6.15585, 0.01);
        EXPECT_LT (responseDb (f.effect->sections()[1], 15000.0, 48000.0), -15.0);
    }
}

// A quiet impulse passes the almost linear region of every network and starts to leave one sample late, while
// the reported latency stays 0.
TEST (OverloadEffect, QuietImpulseLeavesOneSampleLate)
{
    for (int style = 0; style < overloadStyles; ++style)
    {
        SCOPED_TRACE (styleNames[style]);
        OverloadFixture f ({ { "style", (float) style }, { "drive", 0.0f } });
        EXPECT_EQ (f.effect->getLatencySamples(), 0);
        auto input = makeSignal (Signal::silence, 2048, 48000.0);
        input.setSample (0, 100, 0.001f);
        input.setSample (1, 100, 0.001f);
        const auto out = f.render (input);
        for (int i = 0; i <= 100; ++i)
            EXPECT_EQ (out.getSample (0, i), 0.0f) << i;
        EXPECT_GT (std::abs (out.getSample (0, 101)), 0.0001f);
        EXPECT_LT (std::abs (out.getSample (0, 101)), 0.01f);
    }
}

// Silence from rest stays exact silence at every rate and style, whatever the filters.
TEST (OverloadEffect, SilenceStaysSilentAtEveryRate)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int style = 0; style < overloadStyles; ++style)
        {
            OverloadFixture f ({ { "style", (float) style }, { "drive", 1.0f }, { "thump", 1.0f }, { "steep", 1.0f },
                                 { "tone", 0.2f }, { "highCut", 0.4f } },
                               fs);
            const auto out = f.silence (0.5);
            EXPECT_EQ (peak (out, 0), 0.0f) << styleNames[style] << " " << fs;
            EXPECT_EQ (peak (out, 1), 0.0f) << styleNames[style] << " " << fs;
        }
}

// Full-scale noise and a hot sine at the highest drive with punish: bounded and finite in every style.
TEST (OverloadEffect, BoundedAtMaximumDrive)
{
    for (int style = 0; style < overloadStyles; ++style)
    {
        SCOPED_TRACE (styleNames[style]);
        OverloadFixture f ({ { "style", (float) style }, { "drive", 1.0f }, { "punish", 1.0f }, { "tone", 1.0f } });
        const auto noise = f.render (makeSignal (Signal::noise, 48000, 48000.0, 1000.0, 1.0f));
        const auto sine = f.render (makeSignal (Signal::sine, 48000, 48000.0, 80.0, 1.0f));
        EXPECT_EQ (countNonFinite (noise) + countNonFinite (sine), 0);
        EXPECT_LT (std::max (peak (noise, 0), peak (sine, 1)), 4.0f);
        EXPECT_GT (peak (sine, 1), 0.1f);
    }
}

// A finite sample that the drive takes past the float range enters as silence, instead of leaving the tone
// filter's states infinite and the network pinned for good: soon after it the output is that of the same part
// without it.
TEST (OverloadEffect, SampleBeyondTheFloatRangeAfterDriveEntersAsSilence)
{
    const Settings settings { { "drive", 1.0f }, { "punish", 1.0f }, { "tone", 0.2f } };
    OverloadFixture clean (settings), spiked (settings);
    auto input = makeSignal (Signal::sine, 9600, 48000.0, 200.0, 0.5f);
    const auto reference = clean.render (input);
    input.setSample (0, 1000, 1.0e37f);
    input.setSample (1, 1000, -1.0e37f);
    const auto out = spiked.render (input);
    EXPECT_EQ (countNonFinite (out), 0);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 4800; i < 9600; ++i)
            worst = std::max (worst, (double) std::abs (out.getSample (c, i) - reference.getSample (c, i)));
    EXPECT_LT (worst, 1.0e-3);
}

// Drive saturates: +20 dB more input gives far less than +20 dB more output; "Auto" takes off the stated amount.
TEST (OverloadEffect, DriveCompressesAndAutoAttenuates)
{
    for (int style = 0; style < overloadStyles; ++style)
    {
        SCOPED_TRACE (styleNames[style]);
        const auto level = [style] (float drive, float autoOn) {
            OverloadFixture f ({ { "style", (float) style }, { "drive", drive }, { "auto", autoOn } });
            const auto out = f.render (makeSignal (Signal::sine, 48000, 48000.0, 200.0, 0.3f));
            return toDb (amplitudeAt (out, 0, 200.0, 48000.0, 24000));
        };
        const double low = level (0.2f, 0.0f), high = level (1.0f, 0.0f), attenuated = level (1.0f, 1.0f);
        const double gainStep = OverloadEffect::driveDecibels (style, 1.0f, false) - OverloadEffect::driveDecibels (style, 0.2f, false);
        EXPECT_LT (high - low, 0.5 * gainStep);
        EXPECT_NEAR (high - attenuated, OverloadEffect::autoAttenuationDecibels (style, 1.0f, false), 0.05);
    }
}

// A one-channel buffer leaves the second channel's network alone; a block of 0 samples changes nothing.
TEST (OverloadEffect, MonoAndEmptyBlocks)
{
    OverloadFixture stereo ({ { "drive", 0.6f } }), mono ({ { "drive", 0.6f } });
    const auto input = makeSignal (Signal::sine, 4096, 48000.0, 300.0, 0.5f);
    juce::AudioBuffer<float> left (1, 4096);
    left.copyFrom (0, 0, input, 0, 0, 4096);
    juce::AudioBuffer<float> empty (2, 0);
    mono.effect->process (empty);
    const auto a = stereo.render (input);
    const auto b = mono.render (left);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

namespace
{

// A few seconds of something like a played part after the drive: notes of three partials with attacks and
// decays, a little noise, quiet passages and loud ones; the two channels differ.
std::vector<float> programLike (int n, int channel)
{
    std::vector<float> x ((size_t) n);
    juce::Random random (17 + channel);
    const double fs = 48000.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const int note = (int) (t * 3.0);
        const double age = t - note / 3.0;
        const double f = 82.41 * std::pow (2.0, ((note * 5 + channel * 7) % 24) / 12.0);
        const double envelope = std::exp (-4.0 * age) * (1.0 - std::exp (-400.0 * age));
        const double level = (note % 4 == 3) ? 0.01 : ((note % 2) ? 0.3 : 3.0);
        const double w = juce::MathConstants<double>::twoPi * f * t;
        x[(size_t) i] = (float) (level * envelope * (std::sin (w) + 0.4 * std::sin (2.0 * w + 0.3) + 0.2 * std::sin (3.0 * w))
                                 + 0.002 * (random.nextFloat() - 0.5f));
    }
    return x;
}
// Runs a check for one variant, every style, reading one and two samples back.
template <typename Check>
void forEachVariant (Kernel kernel, Check check)
{
    for (int style = 0; style < overloadStyles; ++style)
        for (float delay : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (kernelName (kernel)) + " " + styleNames[style] + " delay " + juce::String (delay));
            check (kernel, style, delay);
        }
}

// The fast step's tests, once per variant; a variant the processor or build lacks is reported skipped.
class OverloadVariant : public testing::TestWithParam<Kernel>
{
protected:
    void SetUp() override
    {
        if (! kernelSupported (GetParam()))
            GTEST_SKIP() << "this processor or build has no " << kernelName (GetParam()) << " kernels";
    }
};
} // namespace

TEST (OverloadNetwork, AsinhFastFollowsTheLibrary)
{
    double worst = 0.0;
    for (double e = -30.0; e <= 18.0; e += 0.001)
        for (double sign : { -1.0, 1.0 })
        {
            const auto x = (float) (sign * std::pow (10.0, e));
            worst = std::max (worst, std::abs (asinhFast (x) / std::asinh ((double) x) - 1.0));
        }
    EXPECT_LT (worst, 5.0e-7);
    EXPECT_EQ (asinhFast (0.0f), 0.0f);
}

// The fast step against the plain one over three seconds of a played part, stereo, reading one and two samples
// back (48 and 96 kHz), in every variant this processor runs: they differ by float rounding only, within 1e-5
// (100 dB below the output).
TEST_P (OverloadVariant, FastStepFollowsThePlainForm)
{
    const int n = 3 * 48000;
    const std::vector<float> signal[2] = { programLike (n, 0), programLike (n, 1) };
    forEachVariant (GetParam(), [&] (Kernel kernel, int style, float delay) {
        HiddenStateRing plain[2], fast[2];
        for (auto* r : { plain, fast })
            for (int c = 0; c < 2; ++c)
                r[c].setToRest (overloadWeights[style]);
        // The fast form in runs of uneven lengths, with the state carried through and between them.
        std::vector<float> fastOut[2] = { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int start = 0, length = 1; start < n; start += length, length = length % 150 + 37)
        {
            length = std::min (length, n - start);
            const float* in[2] = { signal[0].data() + start, signal[1].data() + start };
            float* out[2] = { fastOut[0].data() + start, fastOut[1].data() + start };
            runOverloadNetwork (kernel, overloadNetwork (style), delay, fast, in, out, 2, length);
        }
        double worst = 0.0, power = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float in[2] = { signal[0][(size_t) i], signal[1][(size_t) i] };
            float a[2];
            stepOverloadNetwork (overloadWeights[style], delay, plain, in, a, 2);
            for (int c = 0; c < 2; ++c)
            {
                worst = std::max (worst, (double) std::abs (a[c] - fastOut[c][(size_t) i]));
                power += (double) a[c] * a[c];
            }
        }
        // Seen: at most 2.8e-6 (Germanium), elsewhere up to 1.4e-6, against an output of 0.42 to 0.51 RMS.
        const double rms = std::sqrt (power / (2.0 * n));
        EXPECT_GT (rms, 0.1);
        EXPECT_LT (worst, 1.0e-5);
        EXPECT_LT (toDb (worst / rms), -100.0);
    });
}

// Every variant keeps the rest state exactly, mono or stereo, and after a loud burst comes back to rest in
// silence without drifting away again.
TEST_P (OverloadVariant, FastStepRestsAndSettles)
{
    forEachVariant (GetParam(), [&] (Kernel kernel, int style, float delay) {
        const auto& net = overloadNetwork (style);
        const auto& m = overloadWeights[style];
        for (int channels : { 1, 2 })
        {
            HiddenStateRing rings[2];
            rings[0].setToRest (m);
            rings[1].setToRest (m);
            const float zero[2] {};
            float out[2] { 1.0f, 1.0f };
            for (int i = 0; i < 100; ++i)
                stepOverloadNetwork (kernel, net, delay, rings, zero, out, channels);
            for (int c = 0; c < channels; ++c)
            {
                EXPECT_EQ (out[c], 0.0f);
                for (int j = 0; j < m.hidden; ++j)
                    ASSERT_EQ (rings[c].slots[(size_t) rings[c].index][(size_t) j], m.rest[j]) << "unit " << j;
            }
        }

        HiddenStateRing rings[2];
        rings[0].setToRest (m);
        rings[1].setToRest (m);
        float out[2] {};
        for (int i = 0; i < 4800; ++i)
        {
            const float x[2] = { 20.0f * (float) std::sin (0.03 * i), 3.0f * (float) std::sin (0.011 * i) };
            stepOverloadNetwork (kernel, net, delay, rings, x, out, 2);
        }
        // Silence in runs of 480, as the effect would step it.
        const std::vector<float> zeros (480);
        std::vector<float> left (480), right (480);
        const float* in[2] = { zeros.data(), zeros.data() };
        float* outs[2] = { left.data(), right.data() };
        double earlier = 0.0, later = 0.0;
        for (int run = 0; run < 300; ++run)
        {
            runOverloadNetwork (kernel, net, delay, rings, in, outs, 2, 480);
            auto& peakOut = run < 200 ? earlier : later;
            for (int i = 0; i < 480 && run >= 100; ++i)
                peakOut = std::max (peakOut, (double) std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i])));
        }
        // Rounding leaves a small residue near rest (seen up to 5e-6, Germanium, whose slowest units still
        // settle; elsewhere below 1e-6): 100 dB below the output, taken off by the effect's output coupling, and
        // no growth from the second second to the third.
        EXPECT_LT (later, 1.0e-5);
        EXPECT_LE (later, earlier);
    });
}

INSTANTIATE_TEST_SUITE_P (Kernels, OverloadVariant, testing::ValuesIn (allKernels),
                          [] (const testing::TestParamInfo<Kernel>& info) { return std::string (kernelName (info.param)); });
