/*
 * Runs the Saturator effect on synthetic signals and compares the output with figures worked out
 * independently here: filter responses, the RMS of an ideally clipped sine, and a reference
 * oversampler. Most tests follow one path: set the parameters on an EffectRig, make the effect
 * from it, render a signal, then measure the part after the filters have settled. Level and delay
 * checks use sines and look at single frequencies; checks that two renders agree compare them
 * sample by sample. Where one instance is rendered twice for an exact comparison, it is reset
 * before the second render so that filter history does not count as a difference.
 */
#include "effects/core/Saturator.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
enum Shaper { tube = 0, tape = 1, hardClip = 2 };
const char* shaperName (int s) { return s == tube ? "Tube" : s == tape ? "Tape" : "Hard Clip"; }

// Kept in double, like the rest of the reference maths, so that float rounding in the expected
// values does not eat into tolerances as tight as 0.002.
constexpr double pi = juce::MathConstants<double>::pi;

double toDb (double gain) { return 20.0 * std::log10 (gain); }

// Maps tone -1..1 to a corner on a logarithmic scale. The exponent runs from 3 to 4.255, so -1
// gives 1000 Hz, 0 gives 10^3.6275, about 4241 Hz, and 1 gives about 17989 Hz. The upper limit
// keeps the corner just below Nyquist, where the tangent in butterworth would blow up: at 32 kHz,
// tone 1 is held at 15968 Hz.
double toneHz (double tone, double sampleRate)
{
    return juce::jlimit (20.0, 0.499 * sampleRate, std::pow (10.0, (tone + 1.0) * 0.5 * 1.255 + 3.0));
}

/** Bilinear second-order Butterworth responses: the analog prototype at the prewarped frequency. */
std::complex<double> butterworth (double f, double corner, double sampleRate, bool highPass)
{
    // The ratio of the two tangents is the frequency relative to the corner after bilinear
    // warping. At f equal to corner it is 1, the denominator is j times the root of 2, and both
    // responses have magnitude 0.707, or -3 dB.
    const double omega = std::tan (pi * f / sampleRate) / std::tan (pi * corner / sampleRate);
    const std::complex<double> denominator (1.0 - omega * omega, std::sqrt (2.0) * omega);
    return (highPass ? -omega * omega : 1.0) / denominator;
}

/** What the tone low-pass and the fixed 18 Hz high-pass do to a tone at f. */
std::complex<double> filterResponse (double f, double tone, double sampleRate)
{
    return butterworth (f, toneHz (tone, sampleRate), sampleRate, false) * butterworth (f, 18.0, sampleRate, true);
}

/** A sine long enough for the filters to settle, measured after settle samples. */
struct Measured
{
    juce::AudioBuffer<float> input, output;
    // First sample index to measure; what comes before it still holds the filters' start-up.
    int settle = 0;
};

// Sizes both parts of the render by time and by periods, so low probes get enough cycles. At 48
// kHz a 200 Hz sine settles for 12000 + 960 samples and is measured for 24000; a 9 Hz sine settles
// for 12000 + 21333 and is measured for 106666, which is 20 periods rather than half a second.
Measured renderSine (EffectRig& rig, Effect& effect, double f, float amplitude, double seconds = 0.5)
{
    const double sr = rig.sampleRate();
    const int settle = (int) (0.25 * sr) + (int) (4.0 * sr / f);
    const int length = settle + juce::jmax ((int) (seconds * sr), (int) (20.0 * sr / f));
    Measured m;
    m.input = makeSignal (Signal::sine, length, sr, f, amplitude);
    m.output = rig.render (effect, m.input);
    m.settle = settle;
    return m;
}

double fundamental (const Measured& m, double f, double sr, int ch = 0)
{
    return amplitudeAt (m.output, ch, f, sr, m.settle);
}

/** Harmonics 2..10 against the fundamental. */
double distortion (const Measured& m, double f, double sr)
{
    // Sums the squares of the harmonic amplitudes, so the result is a ratio of root sums and not
    // in dB. The effect's own tone filter weighs the harmonics, so values are comparable only at
    // the same f and tone.
    double sum = 0.0;
    for (int h = 2; h <= 10; ++h)
        sum += std::pow (amplitudeAt (m.output, 0, f * h, sr, m.settle), 2.0);
    return std::sqrt (sum) / fundamental (m, f, sr);
}

float peakAfter (const juce::AudioBuffer<float>& b, int start)
{
    return b.getMagnitude (0, start, b.getNumSamples() - start);
}

/** RMS of a sine of the amplitude after an ideal clip at +-1, scaled by the inverse drive gain. */
double clippedSineRms (double amplitude, double gain)
{
    // Averages one full period in 100000 steps. The gain goes on before the clip and comes off
    // after it, so an unclipped sine keeps its RMS of amplitude / sqrt (2), while a heavily driven
    // one approaches 1 / gain.
    double sum = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i)
    {
        const double x = juce::jlimit (-1.0, 1.0, gain * amplitude * std::sin (2.0 * pi * i / n));
        sum += x * x;
    }
    return std::sqrt (sum / n) / gain;
}

// Call it before making the effect, as the tests do, so that the first render already runs at
// these settings and not part of the way through a glide.
void setUp (EffectRig& rig, int type, float driveDb, float tone = 0.0f)
{
    rig.set ("type", (float) type);
    rig.set ("drive", driveDb);
    rig.set ("tone", tone);
}
} // namespace

TEST (Saturator, IsNoGeneratorAndHasNoTail)
{
    EffectRig rig (pid::sat, 4);
    auto effect = rig.make<Saturator>();
    EXPECT_FALSE (effect->isGenerator());
    EXPECT_EQ (effect->getTailSeconds(), 0.0);
}

TEST (Saturator, LatencyIsTheOversamplersRoundedAndIsTheWetDelay)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        // Two channels and one stage, which means 2x oversampling. The last argument turns off
        // integer latency, so the reference reports the true fractional delay; the effect has to
        // report a whole number, hence the rounding below.
        juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  false, false);
        reference.initProcessing (512);
        const double fractional = reference.getLatencyInSamples();

        EffectRig rig (pid::sat, 0, sr);
        setUp (rig, hardClip, 0.0f);
        auto sat = rig.make<Saturator>();
        EXPECT_EQ (sat->getLatencySamples(), (int) std::lround (fractional));
        EXPECT_GT (sat->getLatencySamples(), 0);

        // With the two known filters divided out, what delays a low tone is the oversampler alone.
        const double f = 300.0;
        // At 0 dB drive a 0.25 sine stays far below the clip, so the hard clip is linear here and
        // the phase of the output comes from filters and oversampler alone.
        const auto m = renderSine (rig, *sat, f, 0.25f);
        const auto ratio = componentAt (m.output, 0, f, sr, m.settle) / componentAt (m.input, 0, f, sr, m.settle)
                           / filterResponse (f, 0.0, sr);
        // Turns the leftover phase into samples: at 48 kHz one sample of a 300 Hz tone is 0.0393
        // radians. The phase is unambiguous only for delays under half a period, 80 samples at
        // that rate, so a low tone is needed.
        const double delaySamples = -std::arg (ratio) / (2.0 * pi * f / sr);
        EXPECT_NEAR (delaySamples, fractional, 0.05);
        EXPECT_NEAR (std::abs (ratio), 1.0, 0.002);
    }
}

TEST (Saturator, ZeroDriveLeavesQuietSignalsAndShapesFullScale)
{
    struct Case { int type; float amplitude; float expectedPeak; bool linear; };
    const Case cases[] = {
        { hardClip, 0.9f,  0.9f,                      true },    // below full scale: untouched
        { tube,     0.01f, 0.01f,                     true },    // tanh is linear near zero
        { tube,     1.0f,  (float) std::tanh (1.0),  false },
        { tape,     1.0f,  (float) (2.0 / pi * std::atan (pi / 2.0)), false },    // (2/pi) atan (pi/2)
        { tape,     0.01f, 0.01f,                     true },    // slope 1 at zero: quiet signals keep their level
    };
    // Low enough that the tone low-pass, with its corner near 4241 Hz, barely touches the peak or
    // the first harmonics.
    const double f = 200.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (shaperName (c.type)) + " at " + juce::String (c.amplitude));
        EffectRig rig (pid::sat);
        setUp (rig, c.type, 0.0f);
        auto sat = rig.make<Saturator>();
        const auto m = renderSine (rig, *sat, f, c.amplitude);

        // The 1 % tolerance is relative, so the 0.01 cases are held as tightly as the full-scale
        // ones. At full scale the tube curve should peak near 0.762 and the tape curve near 0.639.
        EXPECT_NEAR (peakAfter (m.output, m.settle), c.expectedPeak, 0.01f * c.expectedPeak);
        if (c.linear)
        {
            EXPECT_NEAR (toDb (fundamental (m, f, rig.sampleRate()) / c.amplitude), 0.0, 0.01);
            EXPECT_LT (distortion (m, f, rig.sampleRate()), 1.0e-3);
        }
    }
}

TEST (Saturator, QuietLevelDoesNotDependOnDriveAndHardClipCeilsAtInverseGain)
{
    const double f = 200.0;
    EffectRig rig (pid::sat);
    for (int type : { tube, tape, hardClip })
    {
        SCOPED_TRACE (shaperName (type));
        // Every curve has slope 1 at zero, so the drive gain and its inverse cancel for quiet signals.
        for (float drive : { -12.0f, 0.0f, 12.0f, 24.0f })
        {
            SCOPED_TRACE (drive);
            setUp (rig, type, drive);
            auto sat = rig.make<Saturator>();
            // Even at 24 dB the curve sees a peak of only about 0.016, where the cubic term of
            // tanh or atan is far too small to move the level by 0.02 dB.
            const auto m = renderSine (rig, *sat, f, 0.001f);
            EXPECT_NEAR (toDb (fundamental (m, f, rig.sampleRate()) / 0.001), 0.0, 0.02);
        }
    }

    // Nearly a square of height 1 / gain; the band limit afterwards rings a little above it.
    setUp (rig, hardClip, 24.0f);
    auto sat = rig.make<Saturator>();
    const auto m = renderSine (rig, *sat, f, 0.5f);
    const double gain = std::pow (10.0, 24.0 / 20.0);
    const double expectedRms = clippedSineRms (0.5, gain);
    // Checks the reference before relying on it: 0.5 at 24 dB reaches 7.9 times the clip level, so
    // the clipped sine must be within 5 % of a square of height 1 / 15.85, about 0.063.
    EXPECT_NEAR (expectedRms, 1.0 / gain, 0.05 / gain);
    EXPECT_NEAR (rms (m.output, 0, m.settle), expectedRms, 0.03 * expectedRms);
    EXPECT_LT (peakAfter (m.output, m.settle), 1.3 / gain);
}

TEST (Saturator, HarmonicContentGrowsWithDrive)
{
    const double f = 200.0;
    EffectRig rig (pid::sat);
    for (int type : { tube, tape, hardClip })
    {
        SCOPED_TRACE (shaperName (type));
        // Below any possible ratio, so the first drive setting passes and only sets the mark for
        // the next. Each later step must then exceed the one before by more than 5 %.
        double previous = -1.0;
        for (float drive : { 6.0f, 12.0f, 18.0f, 24.0f })
        {
            SCOPED_TRACE (drive);
            setUp (rig, type, drive);
            auto sat = rig.make<Saturator>();
            const double thd = distortion (renderSine (rig, *sat, f, 0.8f), f, rig.sampleRate());
            EXPECT_GT (thd, previous * 1.05);
            previous = thd;
        }
        // After the loop this holds the value at 24 dB. It makes sure the growth ends in plainly
        // audible distortion and is not a rise between tiny numbers.
        EXPECT_GT (previous, 0.1);
    }
}

TEST (Saturator, ToneSetsTheLowPassCornerAndTheHighPassSitsAt18Hz)
{
    struct Case { double sampleRate; float tone; double probe; };
    const Case cases[] = {
        { 48000.0, -1.0f, 1000.0 },     // corner at 1000 Hz: -3 dB
        { 48000.0, -1.0f, 2000.0 },
        { 48000.0,  0.0f, 4241.4 },     // corner at about 4241 Hz
        { 48000.0,  0.0f, 1500.0 },
        { 48000.0,  1.0f, 5000.0 },
        { 32000.0,  1.0f, 4000.0 },     // corner clamped to 15968 Hz: stable and flat below
        { 48000.0,  0.0f, 18.0 },       // the fixed high-pass corner
        { 48000.0,  0.0f, 9.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, tone " + juce::String (c.tone) + ", probe "
                      + juce::String (c.probe));
        EffectRig rig (pid::sat, 0, c.sampleRate);
        setUp (rig, hardClip, 0.0f, c.tone);
        auto sat = rig.make<Saturator>();
        const auto m = renderSine (rig, *sat, c.probe, 0.25f);
        // Stops the test at the first bad render, since the level comparison below means nothing
        // once the output holds NaN or infinity.
        ASSERT_EQ (countNonFinite (m.output), 0);
        EXPECT_NEAR (toDb (fundamental (m, c.probe, c.sampleRate) / 0.25),
                     toDb (std::abs (filterResponse (c.probe, c.tone, c.sampleRate))), 0.05);
    }
}

TEST (Saturator, ToneChangeReachesTheNextCall)
{
    EffectRig rig (pid::sat);
    setUp (rig, hardClip, 0.0f, 1.0f);
    auto sat = rig.make<Saturator>();
    const double f = 3000.0;
    auto bright = renderSine (rig, *sat, f, 0.25f);

    rig.set ("tone", -1.0f);
    // Uses the same instance on purpose: making a new one would hide a setting that is read only
    // at construction. The settling part of the render leaves room for the filters to adapt.
    auto dark = renderSine (rig, *sat, f, 0.25f);
    // Comparing the two renders cancels the 18 Hz high-pass and leaves the move of the low-pass
    // corner from about 17989 to 1000 Hz, a drop of some 19 dB at 3 kHz.
    EXPECT_NEAR (toDb (fundamental (dark, f, rig.sampleRate()) / fundamental (bright, f, rig.sampleRate())),
                 toDb (std::abs (filterResponse (f, -1.0, 48000.0) / filterResponse (f, 1.0, 48000.0))), 0.05);
}

TEST (Saturator, TypeValueIsTruncatedAndClamped)
{
    struct Case { float value; int meaning; };
    // 1.9 is the telling case: rounding would give hardClip, truncation gives tape. 2.7 would end
    // at hardClip either way because of the upper clamp, and -0.5 truncates to 0 while -3 needs
    // the lower clamp.
    const Case cases[] = { { 2.7f, hardClip }, { 1.9f, tape }, { -0.5f, tube }, { -3.0f, tube }, { 5.0f, hardClip } };

    EffectRig rig (pid::sat);
    setUp (rig, tube, 12.0f);
    auto sat = rig.make<Saturator>();
    const auto input = makeSignal (Signal::sine, 4096, rig.sampleRate(), 300.0, 0.7f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        rig.set ("type", (float) c.meaning);
        // Both renders must start from the same filter state, as the comparison allows no
        // difference at all.
        sat->reset();
        const auto expected = rig.render (*sat, input);

        rig.modulate ("type", c.value);
        sat->reset();
        const auto actual = rig.render (*sat, input);
        EXPECT_EQ (maxAbsDifference (expected, actual), 0.0f);
    }
}

TEST (Saturator, MonoBufferIsChannelZeroOfStereo)
{
    EffectRig rig (pid::sat);
    setUp (rig, tape, 18.0f, -0.4f);
    auto sat = rig.make<Saturator>();
    const auto stereo = rig.render (*sat, makeSignal (Signal::noise, 3000, rig.sampleRate(), 0.0, 0.8f, 2));
    sat->reset();
    const auto mono = rig.render (*sat, makeSignal (Signal::noise, 3000, rig.sampleRate(), 0.0, 0.8f, 1));

    ASSERT_EQ (mono.getNumChannels(), 1);
    // Both stereo channels are compared with the single mono one, so the test relies on makeSignal
    // giving each channel the same noise whatever the channel count.
    for (int ch = 0; ch < 2; ++ch)
    {
        juce::AudioBuffer<float> one (1, 3000);
        one.copyFrom (0, 0, stereo, ch, 0, 3000);
        EXPECT_EQ (maxAbsDifference (mono, one), 0.0f) << ch;
    }
}

TEST (Saturator, ExtremeInputStaysFiniteAndBounded)
{
    struct Input { const char* name; float (*sample) (int i); };
    // 1.0e30 stays finite as a float even after 24 dB of gain. The square flips every 50 samples,
    // and the last signal steps through -1, 0 and 1 times a value below the smallest normal float.
    const Input inputs[] = {
        { "huge",           [] (int) { return 1.0e30f; } },
        { "huge at Nyquist", [] (int i) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; } },
        { "full-scale square", [] (int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; } },
        { "denormal",       [] (int i) { return (i % 3 - 1) * 1.0e-41f; } },
    };
    EffectRig rig (pid::sat);
    for (int type : { tube, tape, hardClip })
        for (float drive : { -12.0f, 24.0f })
            for (const auto& s : inputs)
            {
                SCOPED_TRACE (juce::String (shaperName (type)) + ", " + juce::String (drive) + " dB, " + s.name);
                setUp (rig, type, drive);
                auto sat = rig.make<Saturator>();
                juce::AudioBuffer<float> input (2, 4096);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        input.setSample (ch, i, s.sample (i));
                const auto output = rig.render (*sat, input);
                // The bound follows the drive: 1.5 / 15.85 is about 0.095 at 24 dB, but about 6 at
                // -12 dB, where the inverse gain raises the output. The margin above 1 leaves room
                // for filter overshoot.
                EXPECT_EQ (countNonFinite (output), 0);
                // Every curve stays within +-1 before the drive is taken back out.
                EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 1.5f / std::pow (10.0f, drive / 20.0f));
            }
}

TEST (Saturator, DriveChangeReachesTheNextCallAndGlidesOver50ms)
{
    EffectRig rig (pid::sat);
    setUp (rig, hardClip, 0.0f);
    auto sat = rig.make<Saturator>();
    const int block = rig.blockSize();
    // At 48 kHz one period is 128 samples, so a 512-sample block holds exactly four. Feeding the
    // same block again therefore continues the sine without a jump.
    auto chunk = makeSignal (Signal::sine, block, rig.sampleRate(), 375.0, 0.8f);   // whole periods per block

    for (int i = 0; i < 10; ++i)   // past the filters' start
    {
        // process works in place, so each call gets a fresh copy and chunk stays intact.
        auto b = chunk;
        sat->process (b);
    }
    auto before = chunk;
    sat->process (before);
    rig.set ("drive", 24.0f);
    auto next = chunk;
    sat->process (next);

    // One block of 512 samples moves the ramp 512 / 2400 of the way, to about 5.1 dB: clipping starts.
    const double firstGain = std::pow (10.0, 24.0 * 512.0 / 2400.0 / 20.0);
    EXPECT_NEAR (rms (before, 0), 0.8 / std::sqrt (2.0), 0.01);
    EXPECT_NEAR (rms (next, 0), clippedSineRms (0.8, firstGain), 0.03 * clippedSineRms (0.8, firstGain));

    // Together with the block already rendered this makes 7 * 512 = 3584 samples since the change,
    // so the ramp is over before the next one is measured.
    for (int i = 0; i < 6; ++i)   // past 2400 samples
    {
        auto b = chunk;
        sat->process (b);
    }
    auto settled = chunk;
    sat->process (settled);
    const double fullGain = std::pow (10.0, 24.0 / 20.0);
    EXPECT_NEAR (rms (settled, 0), clippedSineRms (0.8, fullGain), 0.03 * clippedSineRms (0.8, fullGain));
}

TEST (Saturator, AnEarlierDifferenceInTheInputDiesAway)
{
    // The 18 Hz high-pass must not add rounding noise that depends on the history (a float biquad there makes some
    // -70 dBFS of it): two instances that once heard slightly different input come to agree again.
    for (double sr : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        EffectRig rig (pid::sat, 0, sr);
        setUp (rig, tube, 18.0f, 0.3f);
        auto a = rig.make<Saturator>();
        auto b = rig.make<Saturator>();
        const int length = (int) sr;
        const auto input = makeSignal (Signal::noise, length, sr, 0.0, 0.5f);
        auto nudged = input;
        // Only the first 0.1 s differs, by 1 %; from there on both instances hear identical
        // samples.
        nudged.applyGain (0, (int) (0.1 * sr), 0.99f);

        const auto outA = rig.render (*a, input);
        const auto outB = rig.render (*b, nudged);
        // Proves the nudge reached the output. Without it, the late comparison could pass because
        // the two renders never differed.
        EXPECT_GT (maxAbsDifference (outA, outB), 1.0e-4f);
        // Leaves 0.4 s for the difference to fade. The 18 Hz high-pass decays with a time constant
        // of about 12.5 ms, so that is some 32 of them and what remains would be rounding.
        const int late = (int) (0.5 * sr);
        float difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = late; i < length; ++i)
                difference = std::max (difference, std::abs (outA.getSample (ch, i) - outB.getSample (ch, i)));
        EXPECT_LT (difference, 1.0e-6f);
    }
}
