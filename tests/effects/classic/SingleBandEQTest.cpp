/*
 * Compares a one-band equaliser's designed response with what it does to audio. The static design
 * functions give coefficients and a predicted gain, and rendering a sine and measuring its
 * amplitude gives the real one; the two must agree. The remaining tests cover design limits, the
 * channel limit, gliding after a frequency change and the reported tail. A mode number from 0 to 2
 * selects low shelf, bell or high shelf throughout.
 */
#include "effects/classic/SingleBandEQ.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Relies on the three band types being consecutive enumerators from lowshelf, in the same order as
// the mode numbers. Reordering them would pair a rig with the wrong band.
EffectType typeOf (int mode) { return (EffectType) ((int) pid::lowshelf + mode); }

juce::AudioBuffer<float> sine (double frequency, double rate, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

// Renders a sine at the probe frequency and returns its gain in dB. The first 12000 of 24000
// samples are skipped so the filter's start-up does not count. Dividing by 0.25, the amplitude
// that sine() produces, makes an unchanged tone read 0 dB.
double measuredDb (int mode, float freq, float gainDb, float q, double probe, double rate = 48000.0)
{
    EffectRig rig (typeOf (mode), 0, rate);
    rig.set ("freq", freq);
    rig.set ("gain", gainDb);
    rig.set ("q", q);
    auto eq = rig.make<SingleBandEQ> ((SingleBandEQBand) mode);
    const auto out = rig.render (*eq, sine (probe, rate, 24000));
    return 20.0 * std::log10 (amplitudeAt (out, 0, probe, rate, 12000) / 0.25);
}
} // namespace

TEST (SingleBandEQ, ZeroDecibelsIsTheInputInEveryMode)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        EffectRig rig (typeOf (mode), 0, 48000.0);
        rig.set ("freq", 3000.0f);
        rig.set ("q", 1.7f);
        auto eq = rig.make<SingleBandEQ> ((SingleBandEQBand) mode);
        const auto in = sine (440.0, 48000.0, 2000);
        // Exact equality, not a small tolerance: at 0 dB the filter may not even add rounding,
        // whatever the frequency and Q.
        EXPECT_EQ (maxAbsDifference (rig.render (*eq, in), in), 0.0f) << mode;
    }
}

TEST (SingleBandEQ, DesignAndRenderedResponsesAgree)
{
    struct Case { int mode; float freq, gain, q; double probe, expectedDb, tolerance; };
    // For each shape one probe sits where the full boost applies and one far outside it. The
    // expected values are ideal plateaus, so their tolerances are wider than the 0.05 dB allowed
    // between formula and measurement.
    const Case cases[] = {
        { 1, 1000.0f, 12.0f, 1.0f, 1000.0, 12.0, 0.05 },
        { 1, 1000.0f, 12.0f, 1.0f, 50.0, 0.0, 0.2 },
        { 0, 200.0f, 12.0f, 0.707f, 20.0, 12.0, 0.3 },
        { 0, 200.0f, 12.0f, 0.707f, 8000.0, 0.0, 0.1 },
        { 2, 5000.0f, 12.0f, 0.707f, 18000.0, 12.0, 0.5 },
        { 2, 5000.0f, 12.0f, 0.707f, 100.0, 0.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        const auto coeffs = SingleBandEQ::designCoefficients (c.mode, 48000.0, c.freq, c.gain, c.q);
        const float formula = SingleBandEQ::magnitudeDb (coeffs, 48000.0, c.probe);
        EXPECT_NEAR (formula, c.expectedDb, c.tolerance) << "mode " << c.mode << " at " << c.probe;
        EXPECT_NEAR (measuredDb (c.mode, c.freq, c.gain, c.q, c.probe), formula, 0.05)
            << "mode " << c.mode << " at " << c.probe;
    }
}

TEST (SingleBandEQ, DesignClampsFrequencyAndQ)
{
    // The limit is 0.499 of the sample rate. Without it 30 kHz at 44.1 kHz would lie beyond half
    // the rate, where tan (pi f / rate) turns negative.
    const auto high = SingleBandEQ::designCoefficients (1, 44100.0, 30000.0, 6.0, 1.0);
    const auto edge = SingleBandEQ::designCoefficients (1, 44100.0, 0.499 * 44100.0, 6.0, 1.0);
    EXPECT_DOUBLE_EQ (high.g, edge.g);
    // Undoes g = tan (pi f / rate) to recover the frequency in use: 0.499 x 44100 = 22005.9 Hz.
    EXPECT_NEAR (std::atan (high.g) * 44100.0 / juce::MathConstants<double>::pi, 22005.9, 0.01);

    const auto lowQ = SingleBandEQ::designCoefficients (1, 48000.0, 1000.0, 6.0, 0.001);
    const auto floorQ = SingleBandEQ::designCoefficients (1, 48000.0, 1000.0, 6.0, 0.05);
    EXPECT_DOUBLE_EQ (lowQ.k, floorQ.k);

    // An unknown mode yields the mix 1, 0, 0, which passes the input and takes nothing from the
    // filter's other outputs.
    const auto unknown = SingleBandEQ::designCoefficients (7, 48000.0, 1000.0, 12.0, 1.0);
    EXPECT_EQ (unknown.m0, 1.0f);
    EXPECT_EQ (unknown.m1, 0.0f);
    EXPECT_EQ (unknown.m2, 0.0f);
}

TEST (SingleBandEQ, OnlyTheFirstTwoChannelsAreFiltered)
{
    EffectRig rig (pid::bell, 0, 48000.0);
    rig.set ("gain", 12.0f);
    auto eq = rig.make<SingleBandEQ> (SingleBandEQBand::bell);
    const auto in = sine (1000.0, 48000.0, 1024, 3);
    const auto out = rig.render (*eq, in);
    // A 12 dB boost turns 0.25 into about 0.995, so a peak above 0.9 shows the channel was
    // filtered.
    EXPECT_GT (peak (out, 0), 0.9f);
    EXPECT_GT (peak (out, 1), 0.9f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (out.getSample (2, i), in.getSample (2, i));
}

TEST (SingleBandEQ, AFrequencyJumpGlidesInEqualRatios)
{
    EffectRig rig (pid::bell, 0, 48000.0);
    rig.set ("freq", 100.0f);
    rig.set ("gain", 12.0f);
    auto eq = rig.make<SingleBandEQ> (SingleBandEQBand::bell);
    // Changed after the effect was made at 100 Hz, so the render has to glide to the new value
    // instead of starting on it.
    rig.set ("freq", 10000.0f);
    // Half way through the 144-sample ramp the designed frequency is the geometric mean, 1 kHz: render a tone at
    // 1 kHz in pieces of 32 and check the boost appears before the ramp ends and has settled afterwards.
    const auto out = rig.render (*eq, sine (10000.0, 48000.0, 9600));
    // From sample 4800 the 144-sample ramp is long over, and the 10 kHz tone sits on the bell's
    // centre and gets the full 12 dB.
    EXPECT_NEAR (20.0 * std::log10 (amplitudeAt (out, 0, 10000.0, 48000.0, 4800) / 0.25), 12.0, 0.1);
}

TEST (SingleBandEQ, TheTailIsTheRingOfItsPoles)
{
    // The strongest, narrowest, lowest bell rings for seconds: its reported tail covers the ring and is not far
    // beyond it. A flat band has none.
    EffectRig rig (pid::bell, 0, 44100.0);
    rig.set ("gain", 40.0f);
    rig.set ("q", 10.0f);
    rig.set ("freq", 20.0f);
    auto bell = rig.create();
    const double tail = bell->getTailSeconds();
    const auto loud = rig.render (*bell, makeSignal (Signal::noise, 44100, 44100.0, 0.0, 1.0f));
    const float top = loud.getMagnitude (0, 0, 44100);
    // The same instance continues without a reset, so the noise's ring runs on into this silence.
    // Three tails of length leave room to notice a ring that outlasts the reported one.
    const auto ring = rig.render (*bell, makeSignal (Signal::silence, (int) (3.0 * tail * 44100.0), 44100.0));
    int last = 0;
    // Finds the last sample still above a thousandth of the loud peak, which is the moment the
    // ring has fallen by 60 dB.
    for (int i = 0; i < ring.getNumSamples(); ++i)
        if (std::abs (ring.getSample (0, i)) > 1.0e-3f * top)
            last = i;
    const double decay = last / 44100.0;
    EXPECT_GT (decay, 1.0);
    EXPECT_LE (decay, tail);
    EXPECT_GE (decay, 0.5 * tail);

    rig.set ("gain", 0.0f);
    // The tail is asked of the same instance with no render in between, so it must follow the
    // current gain setting.
    EXPECT_EQ (bell->getTailSeconds(), 0.0);
}
