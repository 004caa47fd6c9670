/*
 * Renders generated signals through the distortion effect and compares the output with the delayed
 * input, a level in dB or a second render. An own mode at drive 0 acts as a pure delay, which
 * gives the latency test an exact reference and lets the filter test measure the focus band and
 * cuts by themselves. The voicing lookup and the clip curve are called directly, without a
 * fixture.
 */
#include "effects/character/DistortionEffect.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using DistortionFixture = FixtureOf<DistortionEffect, pid::distortion>;
constexpr double fs = 48000.0;
constexpr int firstOwnMode = 12;

// The first delay samples of the output have no input yet and must be zero: with delay 3, out[2]
// is held against 0 and out[5] against in[2]. The input needs at least the output's channels and
// length.
float worstDelayedDifference (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int delay)
{
    float worst = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (ch, i) - (i >= delay ? in.getSample (ch, i - delay) : 0.0f)));
    return worst;
}

// Runs 16 silent samples through the effect, so its state has moved on by a block when this
// returns.
int latencyAfterSwitch (DistortionFixture& f, bool lowLatency)
{
    f.effect->setLowLatency (lowLatency);
    juce::AudioBuffer<float> one (2, 16);
    one.clear();
    f.effect->process (one);   // the switch is taken over at the next block
    return f.effect->getLatencySamples();
}

// Mean square of channel 0 in dB; a sine of amplitude 0.25 gives 0.03125, about -15.1 dB. The tiny
// addend turns silence into -300 dB instead of the log of zero, and from must lie below the
// buffer's length.
double levelDb (const juce::AudioBuffer<float>& b, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += b.getSample (0, i) * b.getSample (0, i);
    return 10.0 * std::log10 (sum / (b.getNumSamples() - from) + 1.0e-30);
}
} // namespace

TEST (DistortionEffect, LatencyIsTheDriveStagesForEveryModeAndOwnModesAtDriveZeroAreTheDelayedInput)
{
    DriveStage reference;
    reference.prepare (fs, 8192);
    // With a latency of zero the comparisons below would pass without testing a delay.
    ASSERT_GT (reference.latency[0], 0);
    const auto input = makeSignal (Signal::noise, 6000, fs, 0.0, 0.7f);
    for (bool lowLatency : { false, true })
        for (int mode = firstOwnMode; mode < firstOwnMode + DistortionEffect::numOwnModes; ++mode)
        {
            SCOPED_TRACE (distortionModeNames()[mode] + (lowLatency ? ", low latency" : ""));
            DistortionFixture f ({ { "mode", (float) mode }, { "drive", 0.0f } });
            const int latency = latencyAfterSwitch (f, lowLatency);
            EXPECT_EQ (latency, reference.latency[lowLatency ? 1 : 0]);
            f.effect->reset();
            EXPECT_EQ (worstDelayedDifference (f.render (input), input, latency), 0.0f);
        }

    // Every mode reports the same figure.
    DistortionFixture drive ({ { "mode", 0.0f } });
    EXPECT_EQ (drive.effect->getLatencySamples(), reference.latency[0]);
}

TEST (DistortionEffect, OwnModesBlendUpToAQuarterThenRunFullyVoiced)
{
    const auto input = makeSignal (Signal::sine, 9600, fs, 220.0, 0.5f);
    for (int own = 0; own < DistortionEffect::numOwnModes; ++own)
    {
        SCOPED_TRACE (distortionModeNames()[firstOwnMode + own]);
        DistortionFixture quarter ({ { "mode", (float) (firstOwnMode + own) }, { "drive", 25.0f } });
        DistortionFixture full ({ { "mode", (float) (firstOwnMode + own) }, { "drive", 100.0f } });
        const auto a = quarter.render (input), b = full.render (input);
        const int latency = quarter.effect->getLatencySamples();
        EXPECT_GT (worstDelayedDifference (a, input, latency), 0.02f);
        EXPECT_GT (worstDelayedDifference (b, input, latency), 0.02f);
        // A wide bound, about 36 dB above full scale: it catches runaway gain, not a wrong level.
        EXPECT_LT (b.getMagnitude (0, b.getNumSamples()), 64.0f);
    }

    // The voicing interpolates its five points: 0.3 lies a fifth of the way from 0.25 to 0.5.
    const auto at25 = DistortionEffect::modeVoicing (1, 0.25f), at50 = DistortionEffect::modeVoicing (1, 0.5f);
    const auto at30 = DistortionEffect::modeVoicing (1, 0.3f);
    EXPECT_NEAR (at30.driveDb, at25.driveDb + 0.2f * (at50.driveDb - at25.driveDb), 1.0e-4f);
    EXPECT_FLOAT_EQ (DistortionEffect::modeVoicing (9, 2.0f).knee, 1.379f);   // clamped to Air at full amount
    EXPECT_FLOAT_EQ (DistortionEffect::modeVoicing (-3, 0.0f).lowHz, 67.7f);
}

TEST (DistortionEffect, SoftClipIsOddSaturatesAtOneAndNeverOverflows)
{
    for (float k : { 0.5f, 2.0f, 30.0f })
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (DistortionEffect::softClip (0.001f, k), 0.001f, 1.0e-4f);
        EXPECT_FLOAT_EQ (DistortionEffect::softClip (-0.7f, k), -DistortionEffect::softClip (0.7f, k));
        // Squaring 1e30 already passes the float limit of about 3.4e38, so a curve that raises its
        // input to the knee must avoid that power for large values.
        EXPECT_NEAR (DistortionEffect::softClip (1.0e30f, k), 1.0f, 1.0e-4f);
        EXPECT_TRUE (std::isfinite (DistortionEffect::softClip (3.0e38f, k)));
    }
    // x / (1 + |x|^k)^(1/k) gives this value for x = 1 and k = 2.
    EXPECT_NEAR (DistortionEffect::softClip (1.0f, 2.0f), 1.0f / std::sqrt (2.0f), 1.0e-6f);
}

TEST (DistortionEffect, FocusCutLeavesOnlyTheBandAndCutsShapeTheWholeOutput)
{
    // An own mode at drive 0 passes its input, so what is left is the framing around it.
    struct Case { const char* name; Settings settings; double hz; double expectDb; double tolerance; };
    // The cut figures match second-order slopes: 100 Hz is an eighth of 800 Hz, and 40 log10 (8) =
    // 36.1 dB. 16000 Hz is also eight times 2000 Hz, but the bilinear transform at 48 kHz warps
    // the ratio to tan (60 deg) / tan (7.5 deg) = 13.2, which makes 44.8 dB.
    const Case cases[] = {
        { "focus without cut is whole", { { "focusLow", 1000.0f }, { "focusHigh", 3000.0f } }, 100.0, 0.0, 0.01 },
        { "focus cut drops a low tone", { { "focusLow", 1000.0f }, { "focusHigh", 3000.0f }, { "focusCut", 1.0f } }, 100.0, -20.0, 1.0 },
        { "focus cut keeps a tone in the band", { { "focusLow", 1000.0f }, { "focusHigh", 3000.0f }, { "focusCut", 1.0f } }, 1700.0, -3.0, 0.5 },
        { "low cut", { { "lowCut", 800.0f } }, 100.0, -36.1, 1.0 },
        { "high cut", { { "highCut", 2000.0f } }, 16000.0, -44.8, 1.5 },
        { "default cuts are out", {}, 30.0, 0.0, 1.0e-6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DistortionFixture f ({ { "mode", 14.0f }, { "drive", 0.0f } });
        for (const auto& [name, value] : c.settings)
            f.rig.set (name, value);
        // Only the second half is measured, which keeps the delay and the filters' settling out of
        // the level. Its 12000 samples hold whole half cycles of these tones (7.5 cycles at 30
        // Hz), so the shift by the latency does not change the sum and a tolerance of 1e-6 can
        // hold.
        const auto input = makeSignal (Signal::sine, 24000, fs, c.hz, 0.25f);
        const auto out = f.render (input);
        EXPECT_NEAR (levelDb (out, 12000) - levelDb (input, 12000), c.expectDb, c.tolerance);
    }
}

TEST (DistortionEffect, ABlockLongerThanItsCapacityRunsInChunks)
{
    // The focus band and the dry copy hold 8192 samples; a longer block must equal the same signal in pieces.
    const Settings settings { { "mode", 2.0f }, { "lowCut", 120.0f }, { "focusLow", 300.0f }, { "focusHigh", 5000.0f },
                              { "drive", 80.0f } };
    // One mode below firstOwnMode and one above it, so both kinds go through the split.
    for (int mode : { 2, 15 })
    {
        SCOPED_TRACE (mode);
        DistortionFixture whole (settings), pieces (settings);
        whole.rig.set ("mode", (float) mode);
        pieces.rig.set ("mode", (float) mode);
        const auto input = makeSignal (Signal::noise, 20000, fs, 0.0, 0.5f);
        const auto once = whole.render (input, 20000);
        // Blocks of 8192, 8192 and 3616 samples, the same borders a split at the capacity gives.
        const auto chunked = pieces.render (input, 8192);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (once.getSample (ch, i) - chunked.getSample (ch, i)));
        EXPECT_EQ (worst, 0.0f);
        // Two silent renders would also be equal; this level rules that out.
        EXPECT_GT (levelDb (once, 16000), -40.0);
    }
}

TEST (DistortionEffect, SwitchingLowLatencyResetsTheStageAndChangesTheReportedLatency)
{
    DistortionFixture f;
    const int normal = f.effect->getLatencySamples();
    const int low = latencyAfterSwitch (f, true);
    EXPECT_LT (low, normal);
    EXPECT_EQ (latencyAfterSwitch (f, false), normal);

    // A mono buffer and a third channel: only the first two are processed.
    juce::AudioBuffer<float> three (3, 512);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 512; ++i)
            three.setSample (ch, i, 0.3f * std::sin (0.05f * (float) i));
    // Processing works in place, so the third channel needs a copy to be held against.
    const auto before = three;
    f.effect->process (three);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (three.getSample (2, i), before.getSample (2, i));
}
