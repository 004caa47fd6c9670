#include "effects/classic/CombFilter.h"
#include "effects/classic/Resonator.h"
#include "support/SteadyGain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double cd = 44100.0;

juce::AudioBuffer<float> burst (int length, int burstLength, float amplitude)
{
    auto b = makeSignal (Signal::noise, length, cd, 0.0, amplitude);
    for (int ch = 0; ch < 2; ++ch)
        b.clear (ch, burstLength, length - burstLength);
    return b;
}

float indicator (EffectRig& rig, int i) { return rig.engine().indicators[(size_t) rig.slot].values[(size_t) i].load(); }
} // namespace

//==============================================================================
TEST (CombFilter, DesignCorrectsTheLoopForItsFiltersAndNormalisesTheResonance)
{
    EffectRig rig (pid::comb, 0, cd);
    auto comb = rig.make<CombFilter>();

    const auto plain = comb->designComb (220.0, 0.5, 20000.0, 0.0);
    EXPECT_NEAR (plain.delay, 200.4545, 1e-3);
    EXPECT_EQ (plain.damping, 1.0f);
    EXPECT_NEAR (plain.normalisation, 0.65804, 1e-5);
    EXPECT_FALSE (plain.tilt);

    const auto damped = comb->designComb (220.0, 0.5, 5000.0, 0.0);
    EXPECT_NEAR (damped.damping, 0.50952, 1e-4);
    EXPECT_NEAR (damped.delay, 199.49, 0.01);

    // Negative feedback keeps the length: its resonances fall between the positive ones.
    EXPECT_NEAR (comb->designComb (220.0, -0.5, 20000.0, 0.0).delay, 200.4545, 1e-3);

    const auto tilted = comb->designComb (220.0, 0.9, 20000.0, 3.0);
    EXPECT_TRUE (tilted.tilt);
    EXPECT_NEAR (tilted.delay, 185.2, 0.1);
    const auto normalisedAt = [] (double n) { return std::pow (1.0 - n * n, 0.25) * std::sqrt (1.0 - n); };
    EXPECT_LT (tilted.normalisation, normalisedAt (0.68));   // a loop gain of about 0.70 at the fundamental
    EXPECT_GT (tilted.normalisation, normalisedAt (0.72));

    EXPECT_NEAR (comb->designComb (20.0, 0.5, 20000.0, 0.0).delay, 2205.0, 1e-3);
    EXPECT_NEAR (comb->designComb (8000.0, 0.5, 20000.0, 0.0).delay, 5.5125, 1e-4);
    EXPECT_EQ (comb->designComb (30000.0, 0.5, 20000.0, 0.0).delay, 2.0f);
}

TEST (CombFilter, ResonatesOnItsFundamentalWithAndWithoutDamping)
{
    for (float damping : { 20000.0f, 5000.0f })
    {
        SCOPED_TRACE (damping);
        EffectRig rig (pid::comb, 0, cd);
        rig.set ("feedback", 0.95f);
        rig.set ("damping", damping);
        // A one-hertz error would move the narrow peak off 220 Hz toward one side.
        const double peak = steadyGain<CombFilter> (rig, 220.0);
        EXPECT_GT (peak, steadyGain<CombFilter> (rig, 219.0));
        EXPECT_GT (peak, steadyGain<CombFilter> (rig, 221.0));
        EXPECT_GT (peak, 4.0 * steadyGain<CombFilter> (rig, 330.0));
        EXPECT_GT (steadyGain<CombFilter> (rig, 440.0), 4.0 * steadyGain<CombFilter> (rig, 330.0));
    }
}

TEST (CombFilter, PolarityMovesThePeaksAndNormaliseScalesThem)
{
    // Feedback 0.5: a peak of 1 / (1 - 0.5) and a trough of 1 / 1.5, both times the normalisation gain.
    const double g = std::pow (0.75, 0.25) * std::sqrt (0.5);
    {
        EffectRig rig (pid::comb, 0, cd);
        EXPECT_NEAR (steadyGain<CombFilter> (rig, 220.0), 2.0 * g, 0.01);
        EXPECT_NEAR (steadyGain<CombFilter> (rig, 330.0), g / 1.5, 0.01);
        rig.set ("normalise", 0.0f);
        EXPECT_NEAR (steadyGain<CombFilter> (rig, 220.0), 2.0, 0.015);
    }
    EffectRig rig (pid::comb, 0, cd);
    rig.set ("positive", 0.0f);
    for (double peak : { 110.0, 330.0, 550.0 })
        EXPECT_NEAR (steadyGain<CombFilter> (rig, peak), 2.0 * g, 0.01) << peak;
    for (double trough : { 220.0, 440.0 })
        EXPECT_NEAR (steadyGain<CombFilter> (rig, trough), g / 1.5, 0.01) << trough;
}

TEST (CombFilter, SpreadTunesTheRightChannelUpAFifthAndTheTailFollowsTheFeedback)
{
    EffectRig rig (pid::comb, 0, cd);
    rig.set ("spread", 1.0f);
    rig.set ("feedback", 0.9f);
    const double up = 220.0 * std::exp2 (0.5833333);
    EXPECT_GT (steadyGain<CombFilter> (rig, up, 1), 3.0 * steadyGain<CombFilter> (rig, up, 0));
    EXPECT_GT (steadyGain<CombFilter> (rig, 220.0, 0), 3.0 * steadyGain<CombFilter> (rig, 220.0, 1));

    rig.set ("feedback", 0.995f);
    rig.set ("frequency", 100.0f);
    auto comb = rig.make<CombFilter>();
    EXPECT_NEAR (comb->getTailSeconds(), (std::log (0.001) / std::log (0.995) + 1.0) / 100.0, 1e-4);
}

//==============================================================================
TEST (Resonator, ChordTablesAndTuning)
{
    EXPECT_EQ (Resonator::chordOffset (4, 1), 3);
    EXPECT_EQ (Resonator::chordOffset (8, 3), 21);
    EXPECT_EQ (Resonator::chordOffset (20, 3), 21);
    EXPECT_EQ (Resonator::chordOffset (1, -2), 0);
    EXPECT_EQ (Resonator::chordOffset (1, 9), 36);
    EXPECT_EQ (Resonator::unisonDetune (2), -7.0f);
    EXPECT_EQ (Resonator::unisonDetune (7), 14.0f);
    EXPECT_EQ (Resonator::unisonDetune (-1), 0.0f);
    EXPECT_DOUBLE_EQ (Resonator::noteToHz (69.0), 440.0);
    EXPECT_EQ (Resonator::chordChoices().size(), 9);
}

TEST (Resonator, ChordNotesRingAtTheirFrequencies)
{
    // Quiet enough for the limiter to stay linear, and long enough for the 1.5 s decay to settle.
    const auto gain = [] (EffectRig& rig, double f) { return steadyGain<Resonator> (rig, f, 0, 2, 0.005f, 3.0); };
    const double quarterTone = std::exp2 (1.0 / 24.0);

    // Defaults: note 48, "Minor", brightness 0.6, whose loop low-pass the shortened loop makes up for.
    EffectRig rig (pid::resonator, 0, cd);
    for (double f : { 130.813, 155.563, 195.998, 261.626 })
    {
        const double peak = gain (rig, f);
        EXPECT_GT (peak, 3.0 * gain (rig, f * quarterTone)) << f;
        EXPECT_GT (peak, 3.0 * gain (rig, f / quarterTone)) << f;
    }
}

TEST (Resonator, SpreadPansTheVoicesApart)
{
    // Voice 0 (the root) sits at (1.3066, 0.5412) at spread 0.5: left over right is 1 + sqrt 2.
    EffectRig rig (pid::resonator, 0, cd);
    const double left = steadyGain<Resonator> (rig, 130.813, 0, 2, 0.005f, 3.0);
    const double right = steadyGain<Resonator> (rig, 130.813, 1, 2, 0.005f, 3.0);
    // The other voices' skirts add a little of their own pan at this frequency.
    EXPECT_NEAR (left / right, 1.0 + std::sqrt (2.0), 0.2);
    rig.set ("spread", 0.0f);
    EXPECT_NEAR (steadyGain<Resonator> (rig, 130.813, 0, 2, 0.005f, 3.0) / steadyGain<Resonator> (rig, 130.813, 1, 2, 0.005f, 3.0),
                 1.0, 1e-6);
}

TEST (Resonator, RingsOutInTheDecayTimeAndItsPublishedPeaksFallWithIt)
{
    EffectRig rig (pid::resonator, 0, cd);
    rig.set ("decay", 0.5f);
    rig.set ("brightness", 1.0f);
    rig.set ("chord", 1.0f);   // octaves: the root is measured apart from the others, which are its harmonics
    auto resonator = rig.make<Resonator>();
    EXPECT_DOUBLE_EQ (resonator->getTailSeconds(), 0.5);

    const int burstLength = 441;
    auto out = rig.render (*resonator, burst ((int) cd * 2, burstLength, 0.05f), 441);
    const int window = 4410;   // 100 ms
    const int later = burstLength + (int) (0.5 * cd);
    const double root = 130.813;
    EXPECT_NEAR (toDb (amplitudeAt (out, 0, root, cd, later, window) / amplitudeAt (out, 0, root, cd, burstLength, window)),
                 -60.0, 1.5);
    // Higher partials fall faster, so the whole sound is down by at least as much.
    EXPECT_LT (toDb (rms (out, 0, later, window) / rms (out, 0, burstLength, window)), -60.0);

    // The last block's peaks are those of the ringing tail: far below what the burst raised.
    for (int k = 0; k < 4; ++k)
        EXPECT_LT (indicator (rig, k), 2.0e-4f) << k;
    auto again = rig.make<Resonator>();
    rig.render (*again, burst (2 * burstLength, burstLength, 0.05f), burstLength);
    for (int k = 0; k < 4; ++k)
        EXPECT_GT (indicator (rig, k), 2.0e-3f) << k;
}

TEST (Resonator, ProcessingBeforePrepareLeavesTheBufferAlone)
{
    EffectRig rig (pid::resonator, 0, cd);
    Resonator resonator (rig.engine(), rig.prefix);
    auto buffer = makeSignal (Signal::noise, 512, cd);
    const auto before = buffer;
    resonator.process (buffer);
    EXPECT_EQ (maxAbsDifference (buffer, before), 0.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (indicator (rig, k), 0.0f);
}

TEST (Resonator, AnOffsetInTheInputDoesNotRing)
{
    // The combs ring at 0 Hz as at every harmonic, so an offset under the input (a second of noise has one of about
    // a thousandth) would come out with the long, low voices' whole gain, 12 times here. The same noise with and
    // without an offset: a second on, what the offset adds is a small part of it, the slow settle that is left.
    EffectRig rig (pid::resonator, 0, cd);
    rig.set ("note", 24.0f);
    rig.set ("decay", 10.0f);
    rig.set ("chord", 0.0f);
    // Quiet enough that the output's soft clip stays all but straight.
    const auto in = makeSignal (Signal::noise, 2 * (int) cd, cd, 0.0, 0.05f);
    auto offset = in;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            offset.setSample (ch, i, in.getSample (ch, i) + 0.01f);
    auto plain = rig.create(), shifted = rig.create();
    const auto a = rig.render (*plain, in), b = rig.render (*shifted, offset);
    double added = 0.0;
    for (int i = (int) cd; i < 2 * (int) cd; ++i)
        added += b.getSample (0, i) - a.getSample (0, i);
    EXPECT_LT (std::abs (added / cd), 0.2 * 0.01);
}
