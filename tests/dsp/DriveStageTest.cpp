/*
 * Checks the distortion stage and its oversampler by rendering known signals and comparing levels,
 * spectra and exact samples with expected values. Most stage tests build a Rig, which prepares a
 * DriveStage and settles it on fixed settings, then call render, which feeds a copy of the input
 * through in blocks and returns the result for measurement. Helpers in the anonymous namespace
 * make the impulse and pink noise and convert ratios to decibels; other signals and meters come
 * from the support headers. The last test instead runs two oversamplers side by side and demands
 * identical samples.
 */
#include "dsp/DriveStage.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Signal lengths below are counted at this rate, so 48000 samples last one second. The averaging
// window of the DC test holds whole cycles only because of it.
constexpr double fs = 48000.0;

// Starts as overdrive with flag 0, amount 0 and a centred tone. Tests fill it by position, so
// reordering the fields would silently change which value each test passes.
struct Settings
{
    // Also indexes DriveStage::latency: 0 is the normal path with the oversampler's delay, 1 is
    // the low latency path with none.
    int flag = 0;
    int mode = DriveStage::overdrive;
    float amount = 0.0f;
    float tone = 0.0f;
};

/** A prepared stage whose amount ramp has already settled on the given settings, with clean filter state. */
struct Rig
{
    DriveStage stage;
    Settings settings;

    explicit Rig (Settings s, int capacity = 8192) : settings (s)
    {
        stage.prepare (fs, capacity);
        // 2048 silent samples give the amount ramp time to reach its target before any measured
        // audio arrives; without them the first part of each render would be shaped by a moving
        // amount.
        juce::AudioBuffer<float> warmUp (2, 2048);
        warmUp.clear();
        stage.process (warmUp, s.flag, s.mode, s.amount, s.tone);
        // Must follow the warm-up, so that the filters start clean while the ramp stays settled on
        // the requested amount.
        stage.reset();
    }

    /** Processes a copy of the input in blocks of the given size. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int block = 512)
    {
        // The input is copied because the stage works in place, and tests reuse one input for many
        // renders.
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            // The last block may be shorter: 9600 samples in blocks of 512 give 18 full blocks and
            // one of 384.
            const int n = juce::jmin (block, out.getNumSamples() - start);
            // The view refers to out's own memory from start onwards, so process writes straight
            // into the result and nothing has to be copied back.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
            stage.process (view, settings.flag, settings.mode, settings.amount, settings.tone);
        }
        return out;
    }
};

// Expects an amplitude ratio above zero: 0.5 gives about -6.02 dB, while 0 gives minus infinity.
float toDb (float ratio) { return 20.0f * std::log10 (ratio); }

// Looks at the left channel only. The strict comparison keeps the earliest of equal peaks, and a
// silent buffer gives 0.
int loudestSample (const juce::AudioBuffer<float>& b)
{
    int best = 0;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, best)))
            best = i;
    return best;
}

juce::AudioBuffer<float> delayedImpulse (int position, float amplitude, int length)
{
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    b.setSample (0, position, amplitude);
    b.setSample (1, position, amplitude);
    return b;
}

/** Noise with a pink (-3 dB per octave) spectrum, the same on both channels. */
juce::AudioBuffer<float> pinkNoise (int length, float amplitude)
{
    const auto white = makeSignal (Signal::noise, length, fs, 0.0, 1.0f);
    juce::AudioBuffer<float> b (2, length);
    // One state per filter, starting at zero; s[6] holds no recursive filter but a scaled copy of
    // the previous white sample.
    float s[7] {};
    for (int i = 0; i < length; ++i)
    {
        const float w = white.getSample (0, i);
        // Each of the next six lines is a one-pole filter with its own corner, and their sum
        // approximates a slope that no single pole can give. The poles closest to 1 shape the
        // lowest frequencies.
        s[0] = 0.99886f * s[0] + w * 0.0555179f;
        s[1] = 0.99332f * s[1] + w * 0.0750759f;
        s[2] = 0.96900f * s[2] + w * 0.1538520f;
        s[3] = 0.86650f * s[3] + w * 0.3104856f;
        s[4] = 0.55000f * s[4] + w * 0.5329522f;
        s[5] = -0.7616f * s[5] - w * 0.0168980f;
        const float v = (s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + w * 0.5362f) * 0.11f;
        // Updated after v is formed, so the sum uses the previous sample's value; moving this line
        // up would remove that one-sample delay and alter the spectrum.
        s[6] = w * 0.115926f;
        b.setSample (0, i, v * amplitude);
        b.setSample (1, i, v * amplitude);
    }
    return b;
}

} // namespace

TEST (DriveStage, TapeCurveKeepsQuietLevelsAndSaturatesTowardsOne)
{
    // Slope 1 at zero; the same ceiling as (2/pi) atan (x).
    struct Case { float x; double expected; };
    // The expected value for x = 100 comes from the same formula as the row for 1: (2/pi) atan
    // (157.08) is about 0.995947.
    const Case cases[] = {
        { 0.0f, 0.0 }, { 1.0e-4f, 1.0e-4 }, { 1.0f, 2.0 / juce::MathConstants<double>::pi * std::atan (juce::MathConstants<double>::halfPi) },
        { 100.0f, 0.99594721 }, { 1.0e6f, 1.0 },
    };
    for (const auto& c : cases)
    {
        // No expected value exceeds 1, so the tolerance works out as an absolute 1e-6 in every
        // row.
        EXPECT_NEAR (tapeShape (c.x), c.expected, 1.0e-6 * std::max (1.0, c.expected)) << c.x;
        // Exact equality, because the curve has to be odd to the last bit and not just within
        // rounding.
        EXPECT_EQ (tapeShape (-c.x), -tapeShape (c.x)) << c.x;
    }
    EXPECT_NEAR (20.0 * std::log10 (tapeShape (0.001f) / 0.001), 0.0, 0.001);
    // Scaling the largest float can overflow to infinity inside a curve. A NaN result would fail
    // here as well, since a comparison with NaN is false.
    EXPECT_LE (std::abs (tapeShape (std::numeric_limits<float>::max())), 1.0f);
}

TEST (DriveStage, LatencyIsTheOversamplersInNormalModeAndNoneInLowLatency)
{
    DriveStage probe;
    probe.prepare (fs, 8192);
    // A fatal check: if normal mode reported no delay, the two flag values below would no longer
    // test different positions.
    ASSERT_GT (probe.latency[0], 0);
    EXPECT_EQ (probe.latency[1], 0);

    for (int mode : { DriveStage::overdrive, DriveStage::tube, DriveStage::clip, DriveStage::punch, DriveStage::broken })
    {
        for (int flag : { 0, 1 })
        {
            SCOPED_TRACE (driveModeNames()[mode] + (flag ? " low latency" : " normal"));
            Rig rig ({ flag, mode, 0.0f, 0.0f });
            // The impulse starts at sample 100 and the buffer runs to 2048, which leaves room for
            // the delayed peak. A low amplitude and zero amount keep the curve nearly linear, so
            // the peak marks the delay.
            const auto out = rig.render (delayedImpulse (100, 0.25f, 2048));
            EXPECT_EQ (loudestSample (out), 100 + probe.latency[flag]);
            // Guards the position check: the peak has to stay a real one, above 0.15 of the
            // original 0.25, and not just the largest of some small ripples.
            EXPECT_GT (std::abs (out.getSample (0, loudestSample (out))), 0.15f);
        }
    }
}

TEST (DriveStage, QuietSignalKeepsItsLevelAtZeroAmount)
{
    const auto input = makeSignal (Signal::sine, 9600, fs, 1000.0, 0.1f);
    const float inputRms = rms (input, 0, 4800);

    for (int mode : { DriveStage::overdrive, DriveStage::tube, DriveStage::clip, DriveStage::rectify,
                      DriveStage::punch, DriveStage::crush, DriveStage::broken, DriveStage::degrade })
    {
        for (int flag : { 0, 1 })
        {
            for (float tone : { -1.0f, 0.0f, 1.0f })
            {
                SCOPED_TRACE (driveModeNames()[mode] + " flag " + juce::String (flag) + " tone " + juce::String (tone));
                Rig rig ({ flag, mode, 0.0f, tone });
                const auto out = rig.render (input);
                // 0.25 dB is about 3 percent in level. The tone sweep is part of the check,
                // because at zero amount even an extreme tone must not change the loudness.
                EXPECT_NEAR (toDb (rms (out, 0, 4800) / inputRms), 0.0f, 0.25f);
            }
        }
    }
}

TEST (DriveStage, ClipNeverExceedsItsCeiling)
{
    // At the base rate only the DC blocker follows the curve (a centred tone adds no voicing); a tone high
    // enough above its 10 Hz corner keeps the blocker's tilt on the clipped flats small.
    const auto input = makeSignal (Signal::sine, 9600, fs, 2000.0, 4.0f);
    for (float amount : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (amount);
        Rig rig ({ 1, DriveStage::clip, amount, 0.0f });
        const auto out = rig.render (input);
        // The ceiling falls with the square of the amount: -6 dB (0.501) at 0, -9 dB (0.355) at
        // 0.5 and -18 dB (0.126) at 1.
        const float ceiling = std::pow (10.0f, (-6.0f - 12.0f * amount * amount) / 20.0f);
        EXPECT_LE (peak (out, 0), ceiling * 1.02f);
        // The lower bound proves that the signal reaches the ceiling; without it, an output that
        // was merely too quiet would pass.
        EXPECT_GE (peak (out, 0), ceiling * 0.95f);
    }
}

TEST (DriveStage, VoicingFollowsAmountAndTone)
{
    struct Case
    {
        int mode;
        float amount, tone;
        DriveVoicing expected;
    };
    // Expected fields run in the order output dB, low shelf Hz, low shelf dB, high shelf Hz, high
    // shelf dB. In the halfway row each dB value is the mean of four table corners, so the output
    // is -29.04 / 4 = -7.26 dB.
    const Case cases[] = {
        { DriveStage::overdrive, 1.0f, -1.0f, { -7.29f, 451.0f, 17.52f, 4351.0f, 2.18f } },
        { DriveStage::overdrive, 1.0f, 0.0f, { 0.0f, 451.0f, 0.0f, 4351.0f, 0.0f } },
        { DriveStage::overdrive, 1.0f, 1.0f, { -14.26f, 451.0f, -1.37f, 4351.0f, 21.05f } },
        // Halfway between rows 1 and 2, and halfway between two tone points.
        { DriveStage::overdrive, 0.75f, 0.75f, { (-1.94f - 7.38f - 5.46f - 14.26f) / 4.0f, 451.0f,
                                                 (-5.04f - 7.06f - 1.92f - 1.37f) / 4.0f, 4351.0f,
                                                 (0.08f + 10.65f + 9.03f + 21.05f) / 4.0f } },
        // Below amount 0.25 everything fades in from 0.
        { DriveStage::overdrive, 0.125f, -1.0f, { -3.91f / 2.0f, 451.0f, 4.76f / 2.0f, 4351.0f, 2.81f / 2.0f } },
        { DriveStage::fold, 0.0f, -1.0f, { 0.0f, 132.0f, 0.0f, 11551.0f, 0.0f } },
        // "Adaptive" carries fixed shelf offsets even with a centred tone.
        { DriveStage::adaptive, 1.0f, 0.0f, { 0.0f, 115.0f, -5.0f, 1447.0f, 5.0f } },
        { DriveStage::adaptive, 0.5f, 0.0f, { 0.0f, 115.0f, -3.0f, 1447.0f, 3.4f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (driveModeNames()[c.mode] + " " + juce::String (c.amount) + " " + juce::String (c.tone));
        const auto v = DriveStage::voicing (c.mode, c.amount, c.tone);
        EXPECT_NEAR (v.outputDb, c.expected.outputDb, 1.0e-4f);
        // The corner frequencies are compared exactly since they must not be blended: overdrive
        // keeps 451 and 4351 Hz at every amount and tone listed.
        EXPECT_EQ (v.lowShelfHz, c.expected.lowShelfHz);
        EXPECT_NEAR (v.lowShelfDb, c.expected.lowShelfDb, 1.0e-4f);
        EXPECT_EQ (v.highShelfHz, c.expected.highShelfHz);
        EXPECT_NEAR (v.highShelfDb, c.expected.highShelfDb, 1.0e-4f);
    }

    // A centred tone has to give exact zeros, not merely small values, at every amount tried. The
    // mode with fixed shelf offsets is left out.
    for (int mode = 0; mode < DriveStage::numModes; ++mode)
        for (float amount : { 0.25f, 0.6f, 1.0f })
            if (mode != DriveStage::adaptive)
            {
                const auto v = DriveStage::voicing (mode, amount, 0.0f);
                EXPECT_EQ (v.outputDb, 0.0f);
                EXPECT_EQ (v.lowShelfDb, 0.0f);
                EXPECT_EQ (v.highShelfDb, 0.0f);
            }
}

TEST (DriveStage, ToneDarkensAndThinsWithoutGettingLouder)
{
    const auto input = pinkNoise (48000, 1.0f);
    for (int mode = 0; mode < DriveStage::numModes; ++mode)
    {
        SCOPED_TRACE (driveModeNames()[mode]);
        // Index 0, 1 and 2 stand for tone -1, 0 and 1, so the middle entry is the neutral
        // reference.
        double lowToHigh[3] {};
        float level[3] {};
        for (int t = 0; t < 3; ++t)
        {
            Rig rig ({ 0, mode, 1.0f, (float) t - 1.0f });
            const auto out = rig.render (input);
            // A ratio of low to high energy ignores overall gain, so the output trim in the
            // voicing cannot hide or imitate a change of tone.
            lowToHigh[t] = bandEnergy (out, 9600, 250.0f, false, fs) / bandEnergy (out, 9600, 4000.0f, true, fs);
            level[t] = rms (out, 0, 9600);
        }

        // Crush gives the same level at all three tones, so the spectral and loudness checks do
        // not apply to it.
        if (mode == DriveStage::crush)
        {
            EXPECT_FLOAT_EQ (level[0], level[1]);
            EXPECT_FLOAT_EQ (level[2], level[1]);
            continue;
        }
        // Both steps need a margin of 20 percent, so the balance must move from dark to thin in
        // the same direction over the whole tone range.
        EXPECT_GT (lowToHigh[0], lowToHigh[1] * 1.2);
        EXPECT_GT (lowToHigh[1], lowToHigh[2] * 1.2);
        for (int t : { 0, 2 })
        {
            // "Overdrive"'s own voicing trades some loudness for its tone; the other modes never get louder.
            if (mode != DriveStage::overdrive)
            {
                EXPECT_LT (toDb (level[t] / level[1]), 0.5f);
            }
            // Also holds for overdrive, whose voicing turns the output down by 14.26 dB at full
            // amount and tone 1.
            EXPECT_GT (toDb (level[t] / level[1]), -15.0f);
        }
    }
}

TEST (DriveStage, DcIsBlocked)
{
    struct Case
    {
        int mode;
        float amount;
        juce::AudioBuffer<float> input;
    };
    // Adding 0.3 to a sine of amplitude 0.2 keeps the input between 0.1 and 0.5, so it never
    // crosses zero and its mean is 0.3.
    auto offset = makeSignal (Signal::sine, 96000, fs, 300.0, 0.2f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < offset.getNumSamples(); ++i)
            offset.setSample (ch, i, offset.getSample (ch, i) + 0.3f);

    Case cases[] = {
        // Full-wave rectification makes a large offset of its own.
        { DriveStage::rectify, 1.0f, makeSignal (Signal::sine, 96000, fs, 200.0, 0.5f) },
        { DriveStage::overdrive, 0.0f, offset },
        { DriveStage::tube, 1.0f, makeSignal (Signal::sine, 96000, fs, 200.0, 0.5f) },
    };
    for (auto& c : cases)
    {
        for (int flag : { 0, 1 })
        {
            SCOPED_TRACE (driveModeNames()[c.mode] + " flag " + juce::String (flag));
            Rig rig ({ flag, c.mode, c.amount, 0.0f });
            const auto out = rig.render (c.input);
            double sum = 0.0;
            // The first 1.5 seconds let the blocker settle. The remaining 24000 samples hold 150
            // cycles at 300 Hz or 100 at 200 Hz, so the tones average out and the sum shows only
            // DC.
            for (int i = 72000; i < 96000; ++i)
                sum += out.getSample (0, i);
            EXPECT_LT (std::abs (sum / 24000.0), 1.0e-3);
            // Makes sure the low mean comes from removing the offset and not from a silent output.
            EXPECT_GT (rms (out, 0, 72000), 0.05f);
        }
    }
}

TEST (DriveStage, NormalisedModesShapeQuietAndLoudAlike)
{
    // One tone in each band of "Adaptive", so every band is well above the envelope's floor.
    auto chord = [] (float amplitude)
    {
        juce::AudioBuffer<float> b (2, 19200);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = juce::MathConstants<double>::twoPi * i / fs;
            const double sum = std::sin (100.0 * t) + std::sin (1000.0 * t) + std::sin (6000.0 * t);
            // Dividing the three sines by 3 keeps the chord within the given amplitude.
            const float v = amplitude * (float) sum / 3.0f;
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }
        return b;
    };
    struct Case
    {
        int mode;
        float amount;
        float makeupDb; // -1000 when the level is not fixed by the curve alone
    };
    const Case cases[] = {
        { DriveStage::dynamic, 0.0f, 0.63f },  { DriveStage::dynamic, 0.5f, -4.64f },
        { DriveStage::dynamic, 1.0f, -6.74f }, { DriveStage::adaptive, 0.0f, -1000.0f },
        { DriveStage::adaptive, 1.0f, -1000.0f },
    };
    // The two levels are a factor of 40, or about 32 dB, apart.
    const float quiet = 0.02f, loud = 0.8f;
    for (const auto& c : cases)
    {
        for (int flag : { 0, 1 })
        {
            SCOPED_TRACE (driveModeNames()[c.mode] + " " + juce::String (c.amount) + " flag " + juce::String (flag));
            juce::AudioBuffer<float> shapes[2];
            for (int k = 0; k < 2; ++k)
            {
                const float amplitude = k == 0 ? quiet : loud;
                Rig rig ({ flag, c.mode, c.amount, 0.0f });
                shapes[k] = rig.render (c.mode == DriveStage::dynamic
                                            ? makeSignal (Signal::sine, 19200, fs, 1000.0, amplitude)
                                            : chord (amplitude));
                // Undoes the input level, so a mode that shapes both levels alike must give two
                // matching buffers: gains of 50 and 1.25 here.
                shapes[k].applyGain (1.0f / amplitude);
                EXPECT_EQ (countNonFinite (shapes[k]), 0);
            }
            // Only the second half is compared. The first 9600 samples, 0.2 seconds, are left for
            // the envelope to settle.
            juce::AudioBuffer<float> settled[2];
            for (int k = 0; k < 2; ++k)
            {
                settled[k].setSize (2, 9600);
                for (int ch = 0; ch < 2; ++ch)
                    settled[k].copyFrom (ch, 0, shapes[k], ch, 9600, 9600);
            }
            EXPECT_LT (maxAbsDifference (settled[0], settled[1]), 2.0e-3f);
            // The follower attacks faster than it releases, so on a steady tone it sits a little above the
            // tone's mean square and the peak lands somewhat above the makeup level.
            if (c.makeupDb > -1000.0f)
            {
                // The loud render is enough here, because the check above ties the quiet one to
                // it. For a makeup of 0.63 dB the peak may lie between 0.13 and 3.63 dB.
                EXPECT_GT (toDb (peak (settled[1], 0)), c.makeupDb - 0.5f);
                EXPECT_LT (toDb (peak (settled[1], 0)), c.makeupDb + 3.0f);
            }
        }
    }
}

TEST (DriveStage, DetectorSteersDynamicOnlyWhenItCoversTheBlock)
{
    const auto input = makeSignal (Signal::sine, 4800, fs, 500.0, 0.5f);
    Rig plain ({ 0, DriveStage::dynamic, 0.5f, 0.0f });
    // Rendering all 4800 samples as one block matters: with blocks of 512, the detector of 4000
    // samples would be long enough for each block and the "shorter" case would test nothing.
    const auto reference = plain.render (input, 4800);

    // All three are cleared, so if the stage wrongly followed the short or mono one, the output
    // would drop and differ from the reference.
    juce::AudioBuffer<float> silent (2, 4800), shortCopy (2, 4000), mono (1, 4800);
    silent.clear();
    shortCopy.clear();
    mono.clear();
    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>* detector;
        bool followed;
    };
    const Case cases[] = {
        { "copy of the input", &input, true },
        { "silent", &silent, true },
        { "shorter than the block", &shortCopy, false },
        { "fewer channels", &mono, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig ({ 0, DriveStage::dynamic, 0.5f, 0.0f });
        // Set after the Rig's warm-up, which runs without a detector. The stage keeps a plain
        // pointer, so the buffer has to outlive the rendering.
        rig.stage.detector = c.detector;
        const auto out = rig.render (input, 4800);
        // A silent detector must pull the output at least 34 dB below the reference. In the other
        // cases the result equals normal operation to the bit, either because the detector repeats
        // the input or because it is ignored.
        if (c.detector == &silent)
            EXPECT_LT (rms (out, 0, 2400), 0.02f * rms (reference, 0, 2400));
        else
            EXPECT_EQ (maxAbsDifference (out, reference), 0.0f);
    }
}

TEST (DriveStage, DegradeHoldsForAboutThreeSamplesAtFullAmount)
{
    // The quantiser step grows from 2/1024, about 0.002, at zero amount to 0.125 at full amount.
    EXPECT_FLOAT_EQ (DriveStage::degradeStep (1.0f), 0.125f);
    EXPECT_FLOAT_EQ (DriveStage::degradeStep (0.0f), 2.0f / 1024.0f);

    // The low latency path is used so that no oversampling filter smears the edges between held
    // values.
    Rig rig ({ 1, DriveStage::degrade, 1.0f, 0.0f });
    const auto out = rig.render (makeSignal (Signal::noise, 48000, fs, 0.0, 0.9f));
    int jumps = 0;
    // The threshold of 0.02 sits well below the 0.125 step but above the slight drift the DC
    // blocker adds during a hold, so only new values count as jumps.
    for (int i = 1; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i) - out.getSample (0, i - 1)) > 0.02f)
            ++jumps;
    // One new value every 10^0.5 samples, less the holds that land on the same quantiser level.
    const double rate = jumps / 48000.0;
    // A hold of 10^0.5, about 3.16 samples, gives at most some 0.316 jumps per sample; the range
    // allows for repeated levels below that.
    EXPECT_GT (rate, 0.26);
    EXPECT_LT (rate, 0.33);
}

TEST (DriveStage, ExtremeInputStaysFinite)
{
    // The square wave steps between full-scale values every 50 samples, the tiny signal is so
    // small that its square underflows to zero in float, and the hot one peaks at 1000, 60 dB
    // above full scale.
    juce::AudioBuffer<float> square (2, 4096), tiny (2, 4096), hot (2, 4096), silence (2, 4096);
    silence.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
        {
            square.setSample (ch, i, (i / 50) % 2 == 0 ? 1.0f : -1.0f);
            tiny.setSample (ch, i, (i % 2 == 0 ? 1.0e-30f : -1.0e-30f));
            hot.setSample (ch, i, 1000.0f * (float) std::sin (0.05 * i));
        }
    const juce::AudioBuffer<float>* inputs[] = { &silence, &square, &tiny, &hot };

    for (int mode = 0; mode < DriveStage::numModes; ++mode)
        for (int flag : { 0, 1 })
            for (float amount : { 0.0f, 1.0f })
                for (float tone : { -1.0f, 1.0f })
                {
                    Rig rig ({ flag, mode, amount, tone });
                    for (const auto* in : inputs)
                    {
                        // One rig serves all four inputs, so without this the tail of the square
                        // wave would leak into the tiny signal and break its silence check.
                        rig.stage.reset();
                        SCOPED_TRACE (driveModeNames()[mode] + " flag " + juce::String (flag) + " amount "
                                      + juce::String (amount) + " tone " + juce::String (tone));
                        const auto out = rig.render (*in);
                        EXPECT_EQ (countNonFinite (out), 0);
                        if (in == &silence || in == &tiny)
                        {
                            // Near-silent input must stay near silent, so a mode that divides by
                            // its envelope may not blow up when that envelope is almost zero.
                            EXPECT_LT (peak (out, 0), 1.0e-6f);
                        }
                    }
                }
}

TEST (DriveStage, ResetClearsAPoisonedState)
{
    auto poison = makeSignal (Signal::sine, 512, fs, 440.0, 0.5f);
    // Each channel gets its own bad value at a different position, so the state of both channels
    // is poisoned.
    poison.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    poison.setSample (1, 200, std::numeric_limits<float>::infinity());
    const auto clean = makeSignal (Signal::sine, 4096, fs, 440.0, 0.5f);

    for (int mode = 0; mode < DriveStage::numModes; ++mode)
        for (int flag : { 0, 1 })
        {
            SCOPED_TRACE (driveModeNames()[mode] + " flag " + juce::String (flag));
            Rig rig ({ flag, mode, 0.7f, 0.3f });
            // The output is ignored; this call only drives the NaN and infinity into the filters
            // and followers.
            rig.render (poison);
            rig.stage.reset();
            // Any state that reset missed would keep feeding NaN back into itself and show up
            // here, in every mode and on both paths.
            EXPECT_EQ (countNonFinite (rig.render (clean)), 0);
        }
}

TEST (DriveStage, MonoBlockMatchesTheLeftOfAStereoBlock)
{
    const auto stereo = makeSignal (Signal::noise, 4096, fs, 0.0, 0.5f);
    // The comparison needs this to hold the same noise as the left channel of the stereo signal.
    const auto mono = makeSignal (Signal::noise, 4096, fs, 0.0, 0.5f, 1);
    for (int mode = 0; mode < DriveStage::numModes; ++mode)
        for (int flag : { 0, 1 })
        {
            SCOPED_TRACE (driveModeNames()[mode] + " flag " + juce::String (flag));
            // Two separate rigs, so neither render starts from state left by the other.
            Rig a ({ flag, mode, 0.6f, -0.4f }), b ({ flag, mode, 0.6f, -0.4f });
            const auto left = a.render (stereo);
            const auto single = b.render (mono);
            EXPECT_LT (maxAbsDifference (single, left), 1.0e-6f);
        }
}

TEST (DriveStage, BlockLongerThanTheCapacityRunsInChunks)
{
    const auto input = makeSignal (Signal::noise, 1000, fs, 0.0, 0.6f);
    for (int mode : { DriveStage::overdrive, DriveStage::dynamic, DriveStage::adaptive, DriveStage::degrade })
        for (int flag : { 0, 1 })
        {
            SCOPED_TRACE (driveModeNames()[mode] + " flag " + juce::String (flag));
            // A capacity of 256 makes the input of 1000 samples almost four times too long for one
            // pass.
            Rig whole ({ flag, mode, 0.8f, 0.5f }, 256), pieces ({ flag, mode, 0.8f, 0.5f }, 256);
            const auto once = whole.render (input, 1000);
            // These blocks are 256, 256, 256 and 232 samples long. Exact equality with the single
            // call shows that splitting inside the stage leaves no trace in the sound.
            const auto chunked = pieces.render (input, 256);
            EXPECT_EQ (countNonFinite (once), 0);
            EXPECT_GT (rms (once, 0, 744), 0.01f); // samples beyond the capacity are processed, not dropped
            EXPECT_EQ (maxAbsDifference (once, chunked), 0.0f);
        }
}

TEST (DriveStage, ProcessingDoesNotAllocate)
{
    DriveStage stage;
    stage.prepare (fs, 512);
    // At 1500 samples against a capacity of 512, the block also takes the path for oversized
    // input.
    auto block = makeSignal (Signal::noise, 1500, fs, 0.0, 0.5f);
    const auto detector = makeSignal (Signal::noise, 1500, fs, 0.0, 0.5f);
    stage.detector = &detector;

    // Counting starts after the buffers and the stage are set up. Nothing else that allocates may
    // go inside the loop, which is why it has no SCOPED_TRACE: building its message would be
    // counted.
    ScopedAllocationCounter allocations;
    for (int mode = 0; mode < DriveStage::numModes; ++mode)
        for (int flag : { 0, 1 })
            stage.process (block, flag, mode, 0.7f, -0.5f);
    stage.reset();
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (FirOversampler, GivesTheLibraryOversamplersSamplesToTheBit)
{
    // Blocks of changing length, a mono block among them, a curve between the passes: every output sample and
    // the reported latency must match the library's stages exactly, for all three factors.
    for (int order : { 0, 1, 2 })
    {
        // The two final arguments ask for maximum quality and for a latency rounded to whole
        // samples, so the latency compared below includes that rounding.
        juce::dsp::Oversampling<float> reference (2, (size_t) order, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, true);
        lumvar::FirOversampler ours (order);
        reference.initProcessing (512);
        ours.initProcessing (512);
        EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples()) << order;
        EXPECT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

        juce::Random random (order + 7);
        // No length exceeds the 512 given to initProcessing. State carries over between blocks, so
        // a wrong history after a short or one-sample block shows up in the next one.
        for (int length : { 512, 37, 1, 512, 300, 64 })
        {
            const int channels = length == 37 ? 1 : 2;
            juce::AudioBuffer<float> a (2, length), b (2, length);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    a.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            b.makeCopyOf (a);
            juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), (size_t) channels, (size_t) length);
            juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), (size_t) channels, (size_t) length);
            auto upA = reference.processSamplesUp (blockA);
            auto upB = ours.processSamplesUp (blockB);
            // Fatal, because the loop below indexes both blocks by the length of the first.
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
            for (size_t ch = 0; ch < (size_t) channels; ++ch)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                {
                    ASSERT_EQ (upA.getSample ((int) ch, (int) i), upB.getSample ((int) ch, (int) i)) << order << " up " << i;
                    // The curve is written into the block returned by the up pass, which is the
                    // storage the down pass reads from. It also adds harmonics, so the downward
                    // filters have something to remove.
                    upA.setSample ((int) ch, (int) i, std::tanh (3.0f * upA.getSample ((int) ch, (int) i)));
                    upB.setSample ((int) ch, (int) i, std::tanh (3.0f * upB.getSample ((int) ch, (int) i)));
                }
            // The argument is only the destination; the input is the upsampled data kept since the
            // matching up call, so the two calls must stay paired and use the same length.
            reference.processSamplesDown (blockA);
            ours.processSamplesDown (blockB);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << order << " down " << i;
        }
    }
}
