/*
 * Checks ValveEffect from the outside: parameter texts, reported latency, noise level, tone
 * response, limiting under heavy drive, and block handling. Most tests build a ValveFixture with
 * parameter values, render a generated signal through it and measure the output; tubeCurve and
 * calibrate are called directly, with no fixture. A test that compares passes made on one effect
 * calls reset between them.
 */
#include "effects/character/ValveEffect.h"
#include "support/AllocationCounter.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace lumvar;
using namespace lumvar::test;

namespace
{

struct ValveFixture : FixtureOf<ValveEffect, pid::valve>
{
    using FixtureOf::FixtureOf;

    // Gives the display text for a plain value. The value becomes a 0 to 1 position first, because
    // getText expects a normalised one; 64 caps the text length.
    juce::String text (const juce::String& name, float value)
    {
        auto* p = findParameter (rig.processor, rig.prefix + name);
        // A parameter that is not found yields "missing", so a wrong name shows up as a failed
        // comparison and not as a null dereference.
        return p == nullptr ? juce::String ("missing") : p->getText (p->convertTo0to1 (value), 64);
    }
};

int oversamplerLatency()
{
    // In JUCE the second argument is an exponent, so 1 means 2 to the power 1, twice the rate. The
    // last argument leaves the latency fractional, which is why the result is rounded below.
    juce::dsp::Oversampling<float> reference (4, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing (512);
    return juce::roundToInt (reference.getLatencyInSamples());
}
} // namespace

TEST (ValveEffect, ValueTexts)
{
    ValveFixture f;
    // Positions run from 0 to 1 across a linear dial: output at 0.25 reads -15 + 0.25 x 30 = -7.50
    // dB.
    const struct { const char* name; float value; const char* text; } cases[] = {
        { "bass", 0.0f, "-10.0" }, { "bass", 1.0f, "10.0" }, { "treble", 0.5f, "0.0" },
        { "input", 0.0f, "-15.00 dB" }, { "input", 1.0f, "15.00 dB" }, { "input", 0.5f, "0.00 dB" },
        { "output", 0.25f, "-7.50 dB" }, { "mix", 1.0f, "100.0 %" }, { "mix", 0.25f, "25.0 %" },
        { "mic", 0.0f, "Line" }, { "mic", 1.0f, "Mic" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (f.text (c.name, c.value), juce::String (c.text)) << c.name << " " << c.value;
}

// The dry path passes the same resampling filters: at mix 0 the output is the input delayed by the latency.
TEST (ValveEffect, LatencyIsTheOversamplersRoundedDelay)
{
    ValveFixture f ({ { "mix", 0.0f } });
    EXPECT_EQ (f.effect->getLatencySamples(), oversamplerLatency());
    EXPECT_GT (f.effect->getLatencySamples(), 0);
    EXPECT_EQ (f.effect->getTailSeconds(), 0.05);

    const double hz = 200.0;
    const auto input = makeSignal (Signal::sine, 48000, 48000.0, hz, 0.5f);
    const auto out = f.render (input);
    const auto a = componentAt (input, 0, hz, 48000.0, 24000, 24000);
    const auto b = componentAt (out, 0, hz, 48000.0, 24000, 24000);
    // One sample of delay turns the phase by 2 pi x 200 / 48000, about 0.026 radians. A period is
    // 240 samples, so the reading is unambiguous for delays below 120 samples.
    const double delay = -std::arg (b / a) / (juce::MathConstants<double>::twoPi * hz / 48000.0);
    // Rounding the latency can account for up to 0.5 sample of difference; the other 0.1 is
    // margin.
    EXPECT_NEAR (delay, f.effect->getLatencySamples(), 0.6);
    EXPECT_NEAR (std::abs (b / a), 1.0, 1.0e-3);
}

TEST (ValveEffect, HissIsTenDecibelsLouderWithMic)
{
    double level[2] {};
    for (int mic = 0; mic < 2; ++mic)
    {
        ValveFixture f ({ { "noisy", 1.0f }, { "mic", (float) mic } });
        const auto out = f.render (makeSignal (Signal::silence, 96000, 48000.0));
        level[mic] = toDb (rms (out, 0, 24000));
        EXPECT_EQ (countNonFinite (out), 0);
    }
    // The mic input trim of -0.26 dB follows the hiss, so the step is 10 dB less that trim.
    EXPECT_NEAR (level[1] - level[0], 10.0 - 0.26, 0.1);
    EXPECT_LT (level[0], -70.0);
    EXPECT_GT (level[0], -100.0);

    // With noisy left at its default, silence must come out as exact zeros, not merely at a low
    // level.
    ValveFixture quiet;
    const auto out = quiet.render (makeSignal (Signal::silence, 9600, 48000.0));
    EXPECT_EQ (peak (out, 0), 0.0f);
}

// Small signals stay in the curves' linear region, so the tone filters show directly: +10 lifts the bass shelf.
TEST (ValveEffect, BassAndTrebleFollowTheirTables)
{
    const struct { const char* name; float value; double hz, expectedDb, tolerance; } cases[] = {
        { "bass", 1.0f, 40.0, 10.688, 0.6 },
        { "bass", 0.0f, 40.0, -10.255, 0.6 },
        { "treble", 1.0f, 10447.4, 7.548, 0.3 },
    };
    for (const auto& c : cases)
    {
        double db[2] {};
        for (int shaped = 0; shaped < 2; ++shaped)
        {
            // A new fixture for each pass keeps filter state apart. The effect is built again
            // after the set, so it starts with the value in place.
            ValveFixture f;
            if (shaped == 1)
                f.rig.set (c.name, c.value);
            f.effect = f.rig.make<ValveEffect>();
            const auto out = f.render (makeSignal (Signal::sine, 48000, 48000.0, c.hz, 0.005f));
            db[shaped] = toDb (amplitudeAt (out, 0, c.hz, 48000.0, 24000));
        }
        EXPECT_NEAR (db[1] - db[0], c.expectedDb, c.tolerance) << c.name << " " << c.value;
    }
}

TEST (ValveEffect, TubeCurveIsFiniteAndSaturatesAtItsKnees)
{
    EXPECT_EQ (tubeCurve (0.0f), 0.0f);
    EXPECT_NEAR (tubeCurve (0.01f), 0.01f, 1.0e-5f);
    EXPECT_NEAR (tubeCurve (-0.2f), -0.2f, 1.0e-3f);
    // 3.0e38 lies just below the largest float, so squaring such an input on the way would
    // overflow.
    for (float x : { 30.0f, 1.0e3f, 1.0e20f, 3.0e38f })
    {
        EXPECT_NEAR (tubeCurve (x), 0.665f, 0.01f) << x;
        EXPECT_NEAR (tubeCurve (-x), -0.4553f, 1.0e-3f) << x;
    }
    // Continuous across the knees, where the form changes.
    for (float knee : { 0.665f, -0.4553f })
        EXPECT_NEAR (tubeCurve (knee * 1.00001f), tubeCurve (knee * 0.99999f), 1.0e-4f) << knee;
    // Monotonic rise.
    float last = tubeCurve (-5.0f);
    for (float x = -5.0f; x < 5.0f; x += 0.001f)
    {
        const float y = tubeCurve (x);
        ASSERT_GE (y, last - 1.0e-6f) << x;
        last = y;
    }
}

TEST (ValveEffect, HotInputStaysFiniteAndBounded)
{
    ValveFixture f ({ { "input", 1.0f }, { "output", 1.0f }, { "bass", 1.0f }, { "treble", 1.0f } });
    auto input = makeSignal (Signal::noise, 48000, 48000.0, 1000.0, 1.0f);
    // This raises the signal by 60 dB and the input control adds 15 more, a factor of 5.62, so the
    // curve is driven far past both knees.
    input.applyGain (1000.0f);
    const auto out = f.render (input);
    EXPECT_EQ (countNonFinite (out), 0);
    EXPECT_LT (peak (out, 0), 10.0f);
    EXPECT_GT (rms (out, 0, 24000), 0.1f);   // hot input gives a loud, limited signal, not silence
}

namespace
{
/** Amplitude of harmonic h of a cycle of 48 points. */
double harmonic (const float* cycle, int h)
{
    // Over one whole cycle the other harmonics cancel in the sum. The divisor 48 has to match
    // calibrationPoints, and the factor 2 turns the mean into a peak amplitude.
    std::complex<double> sum;
    for (int i = 0; i < ValveEffect::calibrationPoints; ++i)
        sum += (double) cycle[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * h * i / 48.0);
    return 2.0 * std::abs (sum) / 48.0;
}
} // namespace

TEST (ValveEffect, CalibrateGivesOneCycle)
{
    float soft[ValveEffect::calibrationPoints], hard[ValveEffect::calibrationPoints];
    ValveEffect::calibrate (0.25f, 1.0f, 1.0f, soft);
    ValveEffect::calibrate (1.0f, 5.6234f, 5.6234f, hard);

    // Nearly a sine of the level at low drive.
    EXPECT_NEAR (harmonic (soft, 1), 0.25 * 1.0299, 0.01);
    EXPECT_LT (harmonic (soft, 2) + harmonic (soft, 3), 0.02 * harmonic (soft, 1));

    // Driven: the negative half flattens hard at -0.4553 (times the trim), the positive half softly below 0.665.
    float highest = 0.0f, lowest = 0.0f;
    for (float v : hard)
    {
        highest = std::max (highest, v);
        lowest = std::min (lowest, v);
    }
    // Equal clipping of both halves would give odd harmonics alone; a second harmonic above 5
    // percent of the first shows that the halves differ.
    EXPECT_GT (harmonic (hard, 2), 0.05 * harmonic (hard, 1));
    EXPECT_NE (highest, -lowest);
    EXPECT_LT (highest, 2.0f);
    EXPECT_GT (lowest, -2.0f);
}

// A block longer than the prepared size runs in pieces, exactly as the same audio in prepared-size blocks.
TEST (ValveEffect, LongBlocksMatchPreparedBlocksWithoutAllocating)
{
    ValveFixture f ({ { "input", 0.8f }, { "noisy", 1.0f } }, 48000.0, 256);
    const auto input = makeSignal (Signal::noise, 4096, 48000.0, 1000.0, 0.5f);
    const auto expected = f.render (input, 256);
    // The exact match below needs reset to bring back everything that shapes the sound, the noise
    // sequence included, since noisy is on.
    f.effect->reset();
    auto whole = input;
    {
        ScopedAllocationCounter counter;
        f.effect->process (whole);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (maxAbsDifference (whole, expected), 0.0f);

    f.effect->reset();
    // 1000 samples are three pieces of 256 and a rest of 232, so a short last piece is covered
    // too, along with a single channel.
    juce::AudioBuffer<float> mono (1, 1000);
    mono.copyFrom (0, 0, input, 0, 0, 1000);
    f.effect->process (mono);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (mono.getSample (0, i), expected.getSample (0, i)) << i;
}
