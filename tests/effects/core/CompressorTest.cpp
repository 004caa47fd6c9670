/*
 * Drives a compressor with steady levels, sine tones, impulses and extreme values, and compares
 * its gain with figures worked out from the threshold, ratio and time settings. A fixture applies
 * the settings, builds the effect and renders buffers through it; detector, filter and makeup
 * state carry over between renders of one fixture, so tests use a first render to settle and a
 * second to measure. Since a constant input gives the gain by simple division, the timing tests
 * use it to work back to the detector level sample by sample.
 */
#include "effects/core/Compressor.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

using Settings = std::map<juce::String, float>;

// Takes a linear gain above 0; a gain of 0 gives minus infinity.
double toDb (double gain) { return 20.0 * std::log10 (gain); }

juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
    return buffer;
}

// The channel count comes from the first buffer, so the second must have at least as many
// channels. The join falls between two samples, which makes a clean step in level.
juce::AudioBuffer<float> join (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> out (a.getNumChannels(), a.getNumSamples() + b.getNumSamples());
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        out.copyFrom (ch, 0, a, ch, 0, a.getNumSamples());
        out.copyFrom (ch, a.getNumSamples(), b, ch, 0, b.getNumSamples());
    }
    return out;
}

/** A compressor on slot 0 with the settings applied before it is prepared. */
struct CompressorFixture
{
    // The settings are a map, so a name holds one value and they are applied in name order, not in
    // the order written.
    explicit CompressorFixture (const Settings& settings = {}, double sampleRate = rate)
        : rig (pid::comp, 0, sampleRate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        comp = rig.make<Compressor>();
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input) { return rig.render (*comp, input); }

    EffectRig rig;
    std::unique_ptr<Compressor> comp;
};

/** Magnitude of the detector's second-order Butterworth high-pass. */
double highPassGain (double frequency, double cutoff)
{
    // At the cutoff r is 1 and the gain 0.707, or -3 dB. A 40 Hz tone under a 100 Hz cutoff has r
    // = 0.16 and a gain of 0.158, about -16 dB.
    const double r = (frequency / cutoff) * (frequency / cutoff);
    return r / std::sqrt (1.0 + r * r);
}
} // namespace

TEST (Compressor, ReportsNoLatencyAndNoTail)
{
    CompressorFixture f;
    EXPECT_EQ (f.comp->getLatencySamples(), 0);
    EXPECT_EQ (f.comp->getTailSeconds(), 0.0);
    EXPECT_FALSE (f.comp->isGenerator());
}

TEST (Compressor, PassesSignalUnchangedWhereNoGainReductionApplies)
{
    // Ratio 1 is exponent 0 at any level; below the threshold the curve is flat (hard knee, no soft region).
    struct Case { const char* what; Settings settings; float amplitude; };
    // The amplitude 0.245 is -12.2 dB, just under the -12 dB threshold (0.2512), so a curve that
    // began to bend early would be caught even at a ratio of 20.
    const Case cases[] = {
        { "ratio 1, quiet",                 { { "ratio", 1.0f }, { "threshold", -60.0f } },                     0.001f },
        { "ratio 1, full scale",            { { "ratio", 1.0f }, { "threshold", -60.0f } },                     1.0f },
        { "ratio 1, +40 dB, fastest attack", { { "ratio", 1.0f }, { "threshold", -60.0f }, { "attack", 0.1f } }, 100.0f },
        { "ratio 1, side-chain filtered",   { { "ratio", 1.0f }, { "threshold", -60.0f }, { "scHpf", 500.0f } }, 1.0f },
        { "just below threshold, ratio 20", { { "ratio", 20.0f }, { "threshold", -12.0f }, { "attack", 0.1f } }, 0.245f },
        { "well below threshold",           { { "threshold", -6.0f } },                                          0.1f },
    };

    for (const auto& c : cases)
    {
        // One fixture serves both frequencies, so the 1000 Hz tone meets a detector still holding
        // the level of the 40 Hz one. The result must stay bit-identical all the same.
        CompressorFixture f (c.settings);
        for (double hz : { 40.0, 1000.0 })
        {
            const auto input = makeSignal (Signal::sine, 24000, rate, hz, c.amplitude);
            EXPECT_EQ (maxAbsDifference (f.render (input), input), 0.0f) << c.what << " at " << hz << " Hz";
        }
    }
}

TEST (Compressor, MakeupGainLiftsEverySampleFromTheFirst)
{
    struct Case { float makeupDb; };
    for (const auto& c : { Case { 6.0f }, Case { -12.0f }, Case { 24.0f } })
    {
        // With the threshold at 0 dB, a tone of amplitude 0.03 is far too quiet to be compressed,
        // which leaves makeup as the one gain at work. It must apply in full at sample 0, with no
        // ramp up from 1.
        CompressorFixture f ({ { "makeup", c.makeupDb }, { "threshold", 0.0f } });
        const auto input = makeSignal (Signal::sine, 4096, rate, 1000.0, 0.03f);
        const auto output = f.render (input);
        const float gain = std::pow (10.0f, c.makeupDb / 20.0f);
        float worst = 0.0f;
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (output.getSample (0, i) - gain * input.getSample (0, i)));
        EXPECT_LT (worst, 1.0e-6f) << c.makeupDb << " dB";
    }
}

TEST (Compressor, SteadyToneSettlesAtTheLevelTheCurvePredicts)
{
    // Expected output level: above the threshold the detector's excess shrinks by the ratio; the detector hears
    // the tone through the side-chain high-pass when one is set. The detector is a peak follower: with an attack
    // well below the release it holds the tone's peak, which is the level the curve is read at.
    struct Case { float thresholdDb, ratio, inputDb, scHpf; double hz; float makeupDb = 0.0f; float releaseMs = 500.0f; };
    const Case cases[] = {
        { -12.0f, 4.0f,   0.0f,  20.0f, 1000.0 },
        { -24.0f, 2.0f,  -6.0f,  20.0f,  440.0 },
        { -30.0f, 20.0f, -6.0f,  20.0f, 1000.0 },
        { -40.0f, 8.0f,   6.0f,  20.0f, 1000.0 },    // hotter than full scale
        { -20.0f, 4.0f,   0.0f,  20.0f, 1000.0, 12.0f },
        { -24.0f, 8.0f, -12.0f,  20.0f,   40.0, 0.0f, 2000.0f },    // filter off: bass compresses like the rest
        { -24.0f, 8.0f, -12.0f, 100.0f,   40.0, 0.0f, 2000.0f },    // bass falls under the threshold in the detector
        { -24.0f, 8.0f, -12.0f, 100.0f, 1000.0 },    // mids pass the detector's filter
        { -30.0f, 4.0f,   0.0f, 1000.0f, 1000.0 },   // tone at the cutoff: detector 3 dB down
    };

    for (const auto& c : cases)
    {
        CompressorFixture f ({ { "threshold", c.thresholdDb }, { "ratio", c.ratio }, { "scHpf", c.scHpf },
                               { "makeup", c.makeupDb }, { "attack", 1.0f }, { "release", c.releaseMs } });
        const float amplitude = std::pow (10.0f, c.inputDb / 20.0f);
        const auto output = f.render (makeSignal (Signal::sine, 48000, rate, c.hz, amplitude));

        // A side-chain frequency of 20 Hz counts as filter off, so the filter's loss is added just
        // above that. For 40 Hz at -12 dB under a 100 Hz cutoff the detector sees about -28 dB,
        // below the -24 dB threshold, and no reduction is expected.
        const double detectorDb = c.inputDb + (c.scHpf > 20.5f ? toDb (highPassGain (c.hz, c.scHpf)) : 0.0);
        // The change in level is the excess times (1 / ratio - 1). In the first case an excess of
        // 12 dB at ratio 4 gives 12 x -0.75 = -9 dB, so a 0 dB tone should come out at -9 dB.
        const double reductionDb = detectorDb > c.thresholdDb ? (detectorDb - c.thresholdDb) * (1.0 / c.ratio - 1.0) : 0.0;
        const double expectedDb = c.inputDb + reductionDb + c.makeupDb;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The first 36000 samples, 750 ms, are skipped so that the detector has settled before
            // the tone is measured.
            const double measuredDb = toDb (amplitudeAt (output, ch, c.hz, rate, 36000));
            EXPECT_NEAR (measuredDb, expectedDb, 0.5)
                << "threshold " << c.thresholdDb << " ratio " << c.ratio << " input " << c.inputDb << " dB at " << c.hz
                << " Hz, side-chain " << c.scHpf << " Hz";
        }
    }
}

namespace
{
/** The detector level each output sample implies, from the gain the curve applied (valid above the threshold). */
std::vector<double> impliedDetector (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                     double threshold, double ratio, int start)
{
    std::vector<double> level;
    for (int i = start; i < output.getNumSamples(); ++i)
        level.push_back (threshold * std::pow ((double) output.getSample (0, i) / input.getSample (0, i),
                                               1.0 / (1.0 / ratio - 1.0)));
    return level;
}

/** Samples until the detector has covered 1 - 1/e of a step, counting the step's own first sample as 1. */
int samplesToTimeConstant (const std::vector<double>& level, double from, double to)
{
    const double mark = to + (from - to) / std::exp (1.0);
    for (size_t i = 0; i < level.size(); ++i)
        if (from < to ? level[i] >= mark : level[i] <= mark)
            return (int) i + 1;
    return -1;
}
} // namespace

TEST (Compressor, AttackAndReleaseAreTimeConstantsOfTheirMillisecondsOverTwoPi)
{
    // A step of a steady level; the time constant in samples is fs x time / (2 pi x 1000).
    constexpr double threshold = 0.1, ratio = 4.0;
    // A setting of 10 ms gives 48000 x 10 / 6283, or about 76 samples. The fastest attack tested,
    // 0.1 ms, is below one sample.
    const auto tau = [] (double ms) { return rate * ms / (juce::MathConstants<double>::twoPi * 1000.0); };

    for (float attackMs : { 0.1f, 1.0f, 10.0f, 50.0f, 200.0f })
    {
        CompressorFixture f ({ { "threshold", -20.0f }, { "ratio", (float) ratio }, { "attack", attackMs } });
        // Ten time constants and some margin bring the level within 0.00005 of its target, well
        // inside the tolerance of the final check.
        const auto input = constant (1.0f, 2000 + (int) (10.0 * tau (attackMs)));
        const auto output = f.render (input);
        const auto level = impliedDetector (output, input, threshold, ratio, 0);
        // The detector starts from 0, below the threshold, where the level cannot be recovered
        // from the gain. The mark at 0.632 lies well above the threshold of 0.1, so the count is
        // still valid.
        EXPECT_NEAR (samplesToTimeConstant (level, 0.0, 1.0), tau (attackMs), 1.0) << "attack " << attackMs << " ms";
        EXPECT_NEAR (level.back(), 1.0, 1.0e-3) << "attack " << attackMs << " ms";
    }

    for (float releaseMs : { 5.0f, 100.0f, 1000.0f })
    {
        CompressorFixture f ({ { "threshold", -20.0f }, { "ratio", (float) ratio }, { "attack", 0.1f },
                               { "release", releaseMs } });
        // With the attack at 0.1 ms, this lead-in brings the detector fully up to 1 before the
        // level drops. The drop stops at 0.5, still above the threshold, so the gain reveals the
        // detector all the way down.
        constexpr int settle = 2048;
        const auto input = join (constant (1.0f, settle), constant (0.5f, (int) (10.0 * tau (releaseMs))));
        const auto output = f.render (input);
        const auto level = impliedDetector (output, input, threshold, ratio, settle);
        EXPECT_NEAR (samplesToTimeConstant (level, 1.0, 0.5), tau (releaseMs), 1.0) << "release " << releaseMs << " ms";
        EXPECT_NEAR (level.back(), 0.5, 1.0e-3) << "release " << releaseMs << " ms";
    }
}

TEST (Compressor, MakeupChangeRampsLinearlyOverTwentyMilliseconds)
{
    struct Case { double sampleRate; float fromDb, toDb; };
    const Case cases[] = { { 48000.0, 0.0f, 12.0f }, { 44100.0, 12.0f, -6.0f }, { 96000.0, -12.0f, 24.0f } };

    for (const auto& c : cases)
    {
        CompressorFixture f ({ { "makeup", c.fromDb }, { "threshold", 0.0f } }, c.sampleRate);
        // Run before the change so that the ramp starts from a compressor already in use at the
        // old makeup gain.
        f.render (constant (0.1f, 1024));
        f.rig.set ("makeup", c.toDb);
        const auto output = f.render (constant (0.1f, 8192));

        // This is 960 samples at 48 kHz, 882 at 44.1 kHz and 1920 at 96 kHz.
        const int steps = (int) std::floor (0.02 * c.sampleRate);
        const float from = std::pow (10.0f, c.fromDb / 20.0f), to = std::pow (10.0f, c.toDb / 20.0f);
        const auto gainAt = [&] (int i) { return output.getSample (1, i) / 0.1f; };
        const float tolerance = 1.0e-4f * juce::jmax (from, to);

        // The first changed sample already carries one step, so half the ramp is complete at index
        // steps / 2 - 1. The ramp is linear in gain and not in decibels: from 0 to 12 dB the
        // middle is about 2.49, whereas a ramp in decibels would give 2.0.
        EXPECT_NEAR (gainAt (steps / 2 - 1), from + (to - from) * 0.5f, tolerance) << c.sampleRate;
        EXPECT_NEAR (gainAt (steps - 1), to, tolerance) << c.sampleRate;
        // One sample before the end the gain must still be at least half a step away. Together
        // with the check before it, this pins the ramp's length to the exact sample.
        EXPECT_GT (std::abs (gainAt (steps - 2) - to), std::abs (to - from) / (float) steps * 0.5f) << c.sampleRate;
        for (int i = steps; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (gainAt (i), to, tolerance) << c.sampleRate << " sample " << i;
    }
}

TEST (Compressor, ModulatedThresholdActsAtTheNextCall)
{
    CompressorFixture f ({ { "threshold", 0.0f }, { "ratio", 10.0f } });
    const auto input = constant (0.5f, 512);
    // Nothing is reduced at a 0 dB threshold, yet this render matters: it lets the detector rise
    // to the input level.
    EXPECT_EQ (maxAbsDifference (f.render (input), input), 0.0f);

    f.rig.modulate ("threshold", -30.0f);
    const auto output = f.render (input);
    // The detector already holds the level, so the call is reduced from its first sample.
    const double expectedDb = -30.0 + (toDb (0.5) + 30.0) / 10.0;
    EXPECT_NEAR (toDb (output.getSample (0, 0)), expectedDb, 0.1);
    EXPECT_NEAR (toDb (output.getSample (0, 511)), expectedDb, 0.1);
}

TEST (Compressor, ChannelsAreDetectedSeparately)
{
    CompressorFixture f ({ { "threshold", -20.0f }, { "ratio", 8.0f } });
    auto input = makeSignal (Signal::sine, 24000, rate, 1000.0, 1.0f);
    // Brings channel 1 down to -26 dB, under the -20 dB threshold. If the loud channel's detector
    // steered both, channel 1 would be turned down too and fail the exact comparison.
    input.applyGain (1, 0, input.getNumSamples(), 0.05f);
    const auto output = f.render (input);

    EXPECT_LT (amplitudeAt (output, 0, 1000.0, rate, 12000), 0.25);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i)) << i;

    // The mono buffer goes through the same compressor after the stereo one, so the change of
    // channel count in mid-use is covered as well.
    auto mono = makeSignal (Signal::sine, 24000, rate, 1000.0, 1.0f, 1);
    EXPECT_NEAR (amplitudeAt (f.render (mono), 0, 1000.0, rate, 12000), amplitudeAt (output, 0, 1000.0, rate, 12000), 1.0e-3);
}

TEST (Compressor, ImpulseLeavesAtTheReportedLatencyWithNothingAfter)
{
    for (const auto& settings : { Settings {}, Settings { { "attack", 0.1f }, { "scHpf", 1000.0f } },
                                  Settings { { "threshold", -60.0f }, { "ratio", 20.0f }, { "makeup", 24.0f } } })
    {
        CompressorFixture f (settings);
        const auto output = f.render (makeSignal (Signal::impulse, 4096, rate, 0.0, 1.0f));
        const auto* x = output.getReadPointer (0);
        // Finds the largest magnitude of either sign; if several are equal, the first one is
        // taken.
        const int position = (int) (std::max_element (x, x + output.getNumSamples(),
                                                      [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                    - x);
        EXPECT_EQ (position, f.comp->getLatencySamples());
        EXPECT_GT (std::abs (x[position]), 0.0f);
        // Exact zeros are required because the gain multiplies the input: the detector may still
        // be releasing, but silence times any finite gain is silence.
        for (int i = position + 1; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), 0.0f) << i;
    }
}

TEST (Compressor, ExtremeInputsAndSettingsStayFinite)
{
    const Settings extremes[] = {
        {},
        { { "threshold", -60.0f }, { "ratio", 20.0f }, { "attack", 0.1f }, { "release", 5.0f }, { "makeup", 24.0f },
          { "scHpf", 1000.0f } },
        { { "threshold", 0.0f }, { "ratio", 1.0f }, { "attack", 200.0f }, { "release", 2000.0f }, { "makeup", -12.0f } },
    };

    // All four signals change sign on every sample, the fastest change possible. The largest,
    // 1e30, overflows a float if squared, and the smallest lie below the normal float range, which
    // starts near 1.2e-38.
    auto square = constant (1.0f, 8192);
    auto huge = constant (1.0e6f, 8192);
    auto enormous = constant (1.0e30f, 8192);
    auto denormal = constant (1.0e-40f, 8192);
    for (int i = 1; i < 8192; i += 2)
        for (int ch = 0; ch < 2; ++ch)
        {
            square.setSample (ch, i, -1.0f);
            huge.setSample (ch, i, -1.0e6f);
            enormous.setSample (ch, i, -1.0e30f);
            denormal.setSample (ch, i, -std::numeric_limits<float>::denorm_min());
        }
    const juce::AudioBuffer<float>* inputs[] = { &square, &huge, &enormous, &denormal };

    for (const auto& settings : extremes)
    {
        // The same compressor takes all four inputs in turn, so a NaN or infinity left in its
        // state by one would show up in the next render.
        CompressorFixture f (settings);
        for (const auto* input : inputs)
        {
            EXPECT_EQ (countNonFinite (f.render (*input)), 0);
            // Silence after any of them must come out as silence.
            const auto tail = f.render (constant (0.0f, 4096));
            EXPECT_EQ (countNonFinite (tail), 0);
            // Being finite is not enough here: a decaying remainder of the loud input would be
            // finite too, so the peak has to be exactly zero.
            EXPECT_EQ (peak (tail, 0), 0.0f);
        }
    }
}

// The filter is loaded with a loud tone, switched off for a quiet stretch and switched on again.
// Energy kept from the loud part would lift the detector above the threshold and turn the quiet
// tone down.
TEST (Compressor, SideChainFilterStartsCleanWhenSwitchedBackOn)
{
    CompressorFixture f ({ { "threshold", -40.0f }, { "ratio", 20.0f }, { "release", 5.0f }, { "scHpf", 1000.0f } });
    f.render (makeSignal (Signal::sine, 500, rate, 1000.0, 2.0f));   // stops mid-cycle: the filter holds energy

    // At 0.003, or about -50 dB, the tone stays under the -40 dB threshold, so any change to it
    // must come from state left behind.
    const auto quiet = makeSignal (Signal::sine, 4096, rate, 1000.0, 0.003f);
    f.rig.set ("scHpf", 20.0f);
    // These 4096 samples also let the detector fall: a release of 5 ms has a time constant of
    // about 38 samples. What the last check then tests is the filter's memory, not the detector's.
    f.render (quiet);
    f.rig.set ("scHpf", 1000.0f);
    EXPECT_EQ (maxAbsDifference (f.render (quiet), quiet), 0.0f);
}
