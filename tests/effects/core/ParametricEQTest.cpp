/*
 * Renders test signals through a four-band equaliser with an optional clipping stage and checks
 * the output against formulas computed here. An EffectRig holds the parameter values, builds the
 * effect and drives it, so most checks set bands, make the effect, render and compare amplitudes.
 * Order matters: values set before the effect is made are its starting point, while later changes
 * are glided to over 20 or 50 ms. Parameter values stay in the rig from one step to the next, so
 * each step must undo or overwrite what it does not want to inherit.
 */
#include "effects/core/ParametricEQ.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
enum Shape { lowShelf, bell, highShelf };

// Any index other than 0 or 3 counts as a bell, so a wrong band number is not caught here.
Shape shapeOf (int band) { return band == 0 ? lowShelf : band == 3 ? highShelf : bell; }
// A gain of exactly 0 gives minus infinity, which still satisfies an upper limit such as the -60
// dB one in the silence-floor test.
double toDb (double gain) { return 20.0 * std::log10 (gain); }
juce::String bandId (int band, const char* name) { return "band" + juce::String (band) + "." + name; }

/** The audio-EQ-cookbook biquad's response in dB at f. */
double cookbookDb (Shape shape, double f0, double gainDb, double q, double f, double sr)
{
    // The divisor is 40, not 20, because a appears in both numerator and denominator and the full
    // gain is a squared. For 12 dB, a is about 1.995 and a squared about 3.98, which is 12 dB. At
    // a shelf's corner only one factor of a is left, hence half the gain in dB.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * f0 / sr;
    // root is used by the shelves only; the bell works with alpha directly.
    const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * q), root = 2.0 * std::sqrt (a) * alpha;
    double b[3], d[3];
    switch (shape)
    {
        case bell:
            b[0] = 1.0 + alpha * a; b[1] = -2.0 * cw; b[2] = 1.0 - alpha * a;
            d[0] = 1.0 + alpha / a; d[1] = -2.0 * cw; d[2] = 1.0 - alpha / a;
            break;
        case lowShelf:
            b[0] = a * ((a + 1) - (a - 1) * cw + root); b[1] = 2 * a * ((a - 1) - (a + 1) * cw);
            b[2] = a * ((a + 1) - (a - 1) * cw - root);
            d[0] = (a + 1) + (a - 1) * cw + root; d[1] = -2 * ((a - 1) + (a + 1) * cw);
            d[2] = (a + 1) + (a - 1) * cw - root;
            break;
        case highShelf:
            b[0] = a * ((a + 1) + (a - 1) * cw + root); b[1] = -2 * a * ((a - 1) + (a + 1) * cw);
            b[2] = a * ((a + 1) + (a - 1) * cw - root);
            d[0] = (a + 1) - (a - 1) * cw + root; d[1] = 2 * ((a - 1) - (a + 1) * cw);
            d[2] = (a + 1) - (a - 1) * cw - root;
            break;
    }
    // z here is the one-sample delay, e to the -jw, so b[1] and b[2] weight the inputs one and two
    // samples back. The coefficients need no division by d[0], since a common factor cancels in
    // the ratio.
    const auto z = std::polar (1.0, -2.0 * pi * f / sr);
    return toDb (std::abs ((b[0] + b[1] * z + b[2] * z * z) / (d[0] + d[1] * z + d[2] * z * z)));
}

struct BandSetting
{
    int band;
    float freq, gain, q;
};

/** Every band back to 0 dB and on, then the given settings; the console off. */
void setBands (EffectRig& rig, std::initializer_list<BandSetting> settings)
{
    // At 0 dB a equals 1, numerator and denominator become equal and the band is flat whatever its
    // frequency and q. That is why freq and q may keep values from an earlier call. The drive is
    // left alone too, so a test that turns the console on has to set it.
    for (int b = 0; b < ParametricEQ::numBands; ++b)
    {
        rig.set (bandId (b, "gain"), 0.0f);
        rig.set (bandId (b, "enabled"), 1.0f);
    }
    rig.set ("character", 0.0f);
    for (const auto& s : settings)
    {
        rig.set (bandId (s.band, "freq"), s.freq);
        rig.set (bandId (s.band, "gain"), s.gain);
        rig.set (bandId (s.band, "q"), s.q);
    }
}

/** The gain in dB that a steady sine at f meets, on each channel, starting from a cleared effect. */
std::pair<double, double> measureDb (EffectRig& rig, Effect& eq, double f)
{
    const double sr = rig.sampleRate();
    eq.reset();
    // Skips 50 ms for the parameter glide plus 20 periods for the filters to settle. At 48 kHz and
    // 1 kHz that is 2400 + 960 = 3360 samples; at 30 Hz the periods dominate, with 2400 + 32000.
    // The measured stretch after it lasts at least 0.2 s or 20 periods, whichever is longer.
    const int settle = (int) (0.05 * sr) + (int) (20.0 * sr / f);
    const auto input = makeSignal (Signal::sine, settle + juce::jmax ((int) (0.2 * sr), (int) (20.0 * sr / f)), sr, f, 0.25f);
    const auto output = rig.render (eq, input);
    const double in = amplitudeAt (input, 0, f, sr, settle);
    // Both outputs are divided by the amplitude of input channel 0, so the result is right only
    // while the test signal has the same level on both channels.
    return { toDb (amplitudeAt (output, 0, f, sr, settle) / in), toDb (amplitudeAt (output, 1, f, sr, settle) / in) };
}

juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& b, int channel)
{
    juce::AudioBuffer<float> one (1, b.getNumSamples());
    one.copyFrom (0, 0, b, channel, 0, b.getNumSamples());
    return one;
}

// Starting from a cleared effect, a constant buffer acts as a step at sample 0, which the console
// tests rely on.
juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}
} // namespace

TEST (ParametricEQ, ReportsNoLatencyAndATailOnlyWhereABandRings)
{
    EffectRig rig (pid::eq, 2);
    auto effect = rig.make<ParametricEQ>();
    EXPECT_EQ (effect->getLatencySamples(), 0);
    EXPECT_EQ (effect->getTailSeconds(), 0.0);

    // A narrow boost at the bottom rings on after a tone stops: the report covers the ring to 60 dB down.
    setBands (rig, { { 1, 20.0f, 18.0f, 10.0f } });
    // The effect already exists when the band is set, so the reported tail has to follow the
    // current settings rather than those it was made with. By the cookbook formula, this band's
    // poles take about 3.1 s to fall by 60 dB.
    const double tail = effect->getTailSeconds();
    const int toneLength = (int) rig.sampleRate();
    // The extra second beyond the reported tail leaves room to see ringing that outlasts the
    // report; without it, a report that is too short could pass.
    auto signal = makeSignal (Signal::sine, toneLength + (int) ((tail + 1.0) * rig.sampleRate()), rig.sampleRate(), 25.0, 0.25f);
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        signal.clear (ch, toneLength, signal.getNumSamples() - toneLength);
    const auto out = rig.render (*effect, signal);
    const float peak = out.getMagnitude (0, 0, toneLength);
    // If nothing rings above the threshold, last stays 0, ring turns negative and the 0.5 s check
    // fails.
    int last = 0;
    for (int i = toneLength; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > 1.0e-3f * peak)
            last = i;
    const double ring = (last - toneLength) / rig.sampleRate();
    EXPECT_GT (ring, 0.5);
    EXPECT_LE (ring, tail);
    // Keeps the report from passing merely by being very large.
    EXPECT_LE (tail, 2.0 * ring);

    rig.set (bandId (1, "enabled"), 0.0f);
    EXPECT_EQ (effect->getTailSeconds(), 0.0);
}

TEST (ParametricEQ, BandsMatchTheirShelfAndBellResponses)
{
    struct Case
    {
        std::vector<BandSetting> bands;
        std::vector<double> probes;
    };
    const Case cases[] = {
        { { { 0, 200.0f, 9.0f, 0.707f } },        { 30.0, 200.0, 2000.0, 8000.0 } },   // low shelf: half gain at its corner
        { { { 1, 1000.0f, 12.0f, 2.0f } },        { 250.0, 780.0, 1000.0, 1280.0, 4000.0 } },
        { { { 2, 5000.0f, -10.0f, 0.5f } },       { 1000.0, 5000.0, 12000.0 } },
        { { { 3, 6000.0f, -6.0f, 1.5f } },        { 600.0, 4000.0, 6000.0, 15000.0 } },   // resonant shelf
        { { { 0, 80.0f, 6.0f, 0.707f }, { 1, 350.0f, -4.0f, 1.0f }, { 2, 2500.0f, 8.0f, 3.0f }, { 3, 9000.0f, -5.0f, 0.707f } },
          { 40.0, 350.0, 1000.0, 2500.0, 12000.0 } },
    };

    EffectRig rig (pid::eq);
    for (const auto& c : cases)
    {
        // Clears the gains of the previous case. The bands are then set one by one because
        // setBands takes an initializer_list, which cannot be built from the vector in Case.
        setBands (rig, {});
        for (const auto& s : c.bands)
        {
            rig.set (bandId (s.band, "freq"), s.freq);
            rig.set (bandId (s.band, "gain"), s.gain);
            rig.set (bandId (s.band, "q"), s.q);
        }
        auto eq = rig.make<ParametricEQ>();

        for (double f : c.probes)
        {
            // The bands act in series, so their responses multiply and their dB values add. In the
            // last case each probe therefore meets the sum of four curves.
            double expected = 0.0;
            for (const auto& s : c.bands)
                expected += cookbookDb (shapeOf (s.band), s.freq, s.gain, s.q, f, rig.sampleRate());
            SCOPED_TRACE ("band " + juce::String (c.bands.front().band) + ", probe " + juce::String (f) + " Hz");
            const auto [left, right] = measureDb (rig, *eq, f);
            EXPECT_NEAR (left, expected, 0.05);
            EXPECT_NEAR (right, expected, 0.05);
        }
    }

    // The anchors the shapes are known by: a bell's full gain at its centre, a shelf's half gain at its corner.
    EXPECT_NEAR (cookbookDb (bell, 1000.0, 12.0, 2.0, 1000.0, 48000.0), 12.0, 1.0e-9);
    // No effect is involved here: this checks the reference formula itself, so an error in it
    // cannot hide behind a matching error in the effect. 9 dB at the corner gives 4.5 dB.
    EXPECT_NEAR (cookbookDb (lowShelf, 200.0, 9.0, 0.707, 200.0, 48000.0), 4.5, 1.0e-9);
    EXPECT_NEAR (cookbookDb (highShelf, 6000.0, -6.0, 1.5, 6000.0, 48000.0), -3.0, 1.0e-9);
}

TEST (ParametricEQ, NeutralOrSwitchedOffBandsAreFlat)
{
    EffectRig rig (pid::eq);
    auto input = makeSignal (Signal::noise, 8192, rig.sampleRate(), 0.0, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::add (input.getWritePointer (ch), 0.3f, input.getNumSamples());   // DC passes too

    // Every band on at 0 dB, the console off.
    setBands (rig, {});
    auto neutral = rig.make<ParametricEQ>();
    // Bands that are on at 0 dB may still leave rounding errors, so a small difference is allowed;
    // with the bands off, the check below demands equality.
    EXPECT_LT (maxAbsDifference (rig.render (*neutral, input), input), 1.0e-5f);

    // Every band off, whatever its gain: untouched to the bit.
    setBands (rig, { { 0, 100.0f, 18.0f, 2.0f }, { 1, 500.0f, -18.0f, 5.0f }, { 2, 3000.0f, 18.0f, 0.3f },
                     { 3, 8000.0f, -18.0f, 1.0f } });
    for (int b = 0; b < ParametricEQ::numBands; ++b)
        rig.set (bandId (b, "enabled"), 0.0f);
    auto off = rig.make<ParametricEQ>();
    EXPECT_EQ (maxAbsDifference (rig.render (*off, input), input), 0.0f);

    // One loud band off among neutral ones.
    setBands (rig, { { 2, 2500.0f, 15.0f, 2.0f } });
    rig.set (bandId (2, "enabled"), 0.0f);
    auto oneOff = rig.make<ParametricEQ>();
    for (double f : { 1000.0, 2500.0, 5000.0 })
        EXPECT_NEAR (measureDb (rig, *oneOff, f).first, 0.0, 0.01) << f;
}

TEST (ParametricEQ, SwitchedOffBandKeepsFollowingItsSettings)
{
    EffectRig rig (pid::eq);
    setBands (rig, { { 1, 1000.0f, 12.0f, 1.0f } });
    rig.set (bandId (1, "enabled"), 0.0f);
    auto eq = rig.make<ParametricEQ>();
    const double sr = rig.sampleRate();

    // While off, the band moves to -12 dB at 2 kHz; 100 ms covers its 50 ms glide.
    rig.set (bandId (1, "gain"), -12.0f);
    rig.set (bandId (1, "freq"), 2000.0f);
    rig.render (*eq, makeSignal (Signal::sine, (int) (0.1 * sr), sr, 2000.0, 0.25f));

    rig.set (bandId (1, "enabled"), 1.0f);
    // The signal lasts 30 ms, less than the 50 ms glide. A band that only began to move towards
    // its new settings when switched on would still be short of -12 dB in the window from 5 to 25
    // ms. That window is 960 samples, or 40 whole periods of 2 kHz.
    const auto input = makeSignal (Signal::sine, (int) (0.03 * sr), sr, 2000.0, 0.25f);
    const auto output = rig.render (*eq, input);
    const int start = (int) (0.005 * sr), length = (int) (0.02 * sr);
    EXPECT_NEAR (toDb (amplitudeAt (output, 0, 2000.0, sr, start, length) / amplitudeAt (input, 0, 2000.0, sr, start, length)),
                 -12.0, 0.2);
}

TEST (ParametricEQ, FrequencyIsDesignedAtMostJustBelowNyquist)
{
    // 20 kHz at 32 kHz is designed at 15968 Hz (0.499 of the rate).
    EffectRig rig (pid::eq, 0, 32000.0);
    // Without the limit, 20 kHz would lie above the 16 kHz Nyquist frequency, where sin(w0) is
    // negative. With q 1 and 12 dB, alpha is about -0.354, d[0] about 0.823 and d[2] about 1.177;
    // their ratio exceeds 1, so the filter would be unstable.
    setBands (rig, { { 2, 20000.0f, 12.0f, 1.0f } });
    auto eq = rig.make<ParametricEQ>();
    for (double f : { 6000.0, 10000.0, 14000.0 })
        EXPECT_NEAR (measureDb (rig, *eq, f).first, cookbookDb (bell, 15968.0, 12.0, 1.0, f, 32000.0), 0.05) << f;

    setBands (rig, { { 3, 20000.0f, 18.0f, 4.0f } });
    auto shelf = rig.make<ParametricEQ>();
    const auto out = rig.render (*shelf, makeSignal (Signal::noise, 8192, 32000.0, 0.0, 0.5f));
    EXPECT_EQ (countNonFinite (out), 0);
}

TEST (ParametricEQ, MonoUsesTheLeftFiltersAndChannelsPastTheSecondPassUntouched)
{
    EffectRig rig (pid::eq);
    setBands (rig, { { 0, 150.0f, 6.0f, 0.7f }, { 2, 3000.0f, -9.0f, 2.0f } });
    rig.set ("character", 1.0f);
    rig.set ("drive", 6.0f);
    auto eq = rig.make<ParametricEQ>();

    const auto input = makeSignal (Signal::noise, 4096, rig.sampleRate(), 0.0, 0.5f, 4);
    const auto four = rig.render (*eq, input);
    for (int ch : { 2, 3 })
        EXPECT_EQ (maxAbsDifference (channelOf (four, ch), channelOf (input, ch)), 0.0f) << ch;
    // Channels 2 and 3 were just shown to be unchanged, so this difference comes from the first
    // two. It proves the effect was really working while the others passed through.
    EXPECT_GT (maxAbsDifference (four, input), 0.01f);

    // The same effect is used again, so its filter state must be cleared for the mono run to start
    // as the four-channel run did. The exact comparisons also need makeSignal to repeat the same
    // noise on each call and on channels 0 and 1.
    eq->reset();
    const auto mono = rig.render (*eq, makeSignal (Signal::noise, 4096, rig.sampleRate(), 0.0, 0.5f, 1));
    EXPECT_EQ (maxAbsDifference (mono, channelOf (four, 0)), 0.0f);
    EXPECT_EQ (maxAbsDifference (mono, channelOf (four, 1)), 0.0f);
}

TEST (ParametricEQ, GainAtTheSilenceFloorStaysFinite)
{
    // A gain of -100 dB or less means a factor of 0, which the designs cannot take; it is floored instead.
    struct Case { int band; float freq; double probe; };
    // Each probe sits where its band reaches its full cut: far below the low shelf's corner, at
    // the bells' centres, and far above the high shelf's corner.
    const Case cases[] = { { 0, 1000.0f, 60.0 }, { 1, 1000.0f, 1000.0 }, { 2, 4000.0f, 4000.0 }, { 3, 2000.0f, 15000.0 } };

    EffectRig rig (pid::eq);
    for (const auto& c : cases)
        for (float floorDb : { -100.0f, -150.0f })
        {
            SCOPED_TRACE ("band " + juce::String (c.band) + " at " + juce::String (floorDb) + " dB");
            // The band starts at 0 dB and is modulated down only after the effect is made, so the
            // render passes through the whole glide, not just its end point.
            setBands (rig, { { c.band, c.freq, 0.0f, 1.0f } });
            auto eq = rig.make<ParametricEQ>();
            rig.modulate (bandId (c.band, "gain"), floorDb);

            const double sr = rig.sampleRate();
            const auto input = makeSignal (Signal::sine, (int) (0.3 * sr), sr, c.probe, 0.25f);
            const auto output = rig.render (*eq, input);   // the 50 ms glide lands on the floor
            ASSERT_EQ (countNonFinite (output), 0);
            const int start = (int) (0.15 * sr);
            // The window starts at 150 ms, well after the glide. -60 dB means less than 0.00025
            // left of the 0.25 input.
            EXPECT_LT (toDb (amplitudeAt (output, 0, c.probe, sr, start) / 0.25), -60.0);
        }
}

TEST (ParametricEQ, ConsoleClipsAsymmetricallyWithItsDrive)
{
    struct Case { float driveDb; float input; float expected; };
    const double down10 = std::pow (10.0, -3.32 / 20.0);   // 0.332 dB less per dB of drive
    // The positive side levels off at 0.9731 with a knee from 0.9721 to 0.9741, the negative side
    // at 0.7128 with a knee from 0.5692 to 0.8564. In a knee, the square of the distance past its
    // start, over twice its width, is subtracted: -0.6 lies 0.0308 in, so it loses 0.0308 squared
    // / 0.5744, about 0.00165. At 0.9725 the loss is 0.00004, still above the 0.00002 tolerance.
    const Case cases[] = {
        { 0.0f,    0.5f,    0.5f },
        { 0.0f,    1.0f,    0.9731f },
        { 0.0f,    0.9725f, 0.9725f - 0.0004f * 0.0004f / 0.004f },   // inside the narrow positive knee
        { 0.0f,   -1.0f,   -0.7128f },
        { 0.0f,   -0.6f,   -(0.6f - 0.0308f * 0.0308f / 0.5744f) },   // inside the wide negative knee
        { 10.0f,   0.1f,    (float) (0.1 * std::pow (10.0, 0.5) * down10) },
        { 10.0f,   0.5f,    (float) (0.9731 * down10) },
        { 10.0f,  -0.5f,    (float) (-0.7128 * down10) },
        { -15.0f,  0.5f,    (float) (0.5 * std::pow (10.0, -0.75)) },   // no makeup below 0 dB
        { -15.0f,  1.0f,    (float) std::pow (10.0, -0.75) },
    };

    EffectRig rig (pid::eq);
    setBands (rig, {});
    rig.set ("character", 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.driveDb) + " dB, " + juce::String (c.input));
        // The drive must be set before the effect is made. Otherwise it would glide for 20 ms and
        // these four samples would see only the start of it.
        rig.set ("drive", c.driveDb);
        auto eq = rig.make<ParametricEQ>();
        // The first sample of a step passes the DC blocker unchanged.
        const auto out = rig.render (*eq, constant (c.input, 4));
        EXPECT_NEAR (out.getSample (0, 0), c.expected, 2.0e-5f);
        EXPECT_NEAR (out.getSample (1, 0), c.expected, 2.0e-5f);
    }
}

TEST (ParametricEQ, ConsoleBlocksDcAt5Hz)
{
    EffectRig rig (pid::eq);
    setBands (rig, {});
    rig.set ("character", 1.0f);
    rig.set ("drive", 0.0f);
    auto eq = rig.make<ParametricEQ>();
    const double sr = rig.sampleRate();
    const auto out = rig.render (*eq, constant (0.5f, (int) sr));

    // The step decays by this factor per sample, about 0.99935 at 48 kHz. After 4800 samples 0.5
    // has fallen to about 0.0216. The input of 0.5 stays below the positive knee, so at 0 dB drive
    // the clipper does not alter it.
    const double pole = std::exp (-2.0 * pi * 5.0 / sr);
    for (int n : { 1, 100, 4800 })
        EXPECT_NEAR (out.getSample (0, n), 0.5 * std::pow (pole, n), 1.0e-4) << n;
    EXPECT_LT (std::abs (out.getSample (0, (int) sr - 1)), 1.0e-6f);
}

TEST (ParametricEQ, ConsoleDriveGlidesAlikeOnBothChannelsAcrossCalls)
{
    EffectRig rig (pid::eq);
    setBands (rig, {});
    rig.set ("character", 1.0f);
    rig.set ("drive", 0.0f);
    const double sr = rig.sampleRate();
    // At +10 dB the 0.05 sine peaks near 0.158, below both knees, so what is measured is the drive
    // gain alone and not clipping.
    const auto input = makeSignal (Signal::sine, (int) (0.1 * sr), sr, 1000.0, 0.05f);

    std::vector<juce::AudioBuffer<float>> outputs;
    for (int chunk : { 64, 512, 4800 })
    {
        // The drive goes back to 0 before each effect is made, so that each chunk size starts the
        // same glide from the same point. The last size, 4800, renders the input in a single call.
        rig.set ("drive", 0.0f);
        auto eq = rig.make<ParametricEQ>();
        rig.set ("drive", 10.0f);
        outputs.push_back (rig.render (*eq, input, chunk));
    }

    const auto& out = outputs.front();
    // The channels must match exactly; a glide moved on by the left channel before the right one
    // is processed would show up here.
    EXPECT_EQ (maxAbsDifference (channelOf (out, 0), channelOf (out, 1)), 0.0f);
    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_LT (maxAbsDifference (outputs[i], out), 1.0e-6f) << i;

    // 20 ms of glide (960 samples), then +10 dB in and 3.32 dB out.
    const double steady = 0.05 * std::pow (10.0, (10.0 - 3.32) / 20.0);
    // The first 480 samples cover half of the glide, so their level must be clearly below the
    // final one. An immediate jump to the new drive would fail.
    EXPECT_LT (amplitudeAt (out, 0, 1000.0, sr, 0, 480), 0.9 * steady);
    EXPECT_NEAR (amplitudeAt (out, 0, 1000.0, sr, 960, 3840) / steady, 1.0, 0.005);
}

TEST (ParametricEQ, GainChangeReachesTheNextCallAndGlidesOver50ms)
{
    EffectRig rig (pid::eq);
    setBands (rig, { { 1, 1000.0f, 0.0f, 1.0f } });
    auto eq = rig.make<ParametricEQ>();
    const double sr = rig.sampleRate();
    const int block = rig.blockSize();
    // With a block of 512 at 48 kHz this is 1031.25 Hz. Whole periods let copies of the same chunk
    // follow each other without a jump in the sine.
    const double f = 11.0 * sr / block;   // whole periods per block, near the bell's centre
    const auto chunk = makeSignal (Signal::sine, block, sr, f, 0.25f);

    // process overwrites its buffer, so each call gets a fresh copy of the chunk.
    auto before = chunk;
    eq->process (before);
    rig.set (bandId (1, "gain"), 12.0f);
    auto next = chunk;
    eq->process (next);
    // 512 of 2400 glide steps: about 2.6 dB at the centre of the bell.
    const double firstDb = toDb (amplitudeAt (next, 0, f, sr) / 0.25);
    // The lower limit fails if the change waits for a later call, the upper one if the gain jumps
    // straight to 12 dB.
    EXPECT_GT (firstDb, 1.5);
    EXPECT_LT (firstDb, 4.0);

    // With the call above, this makes nine blocks, or 4608 samples, which is past the 2400-sample
    // glide before the settled level is measured.
    for (int i = 0; i < 8; ++i)
    {
        auto b = chunk;
        eq->process (b);
    }
    auto settled = chunk;
    eq->process (settled);
    EXPECT_NEAR (toDb (amplitudeAt (settled, 0, f, sr) / 0.25), cookbookDb (bell, 1000.0, 12.0, 1.0, f, sr), 0.05);
}

TEST (ParametricEQ, ExtremeInputStaysFinite)
{
    struct Input { const char* name; float (*sample) (int i); };
    // 1.0e30 fits in a float, but its square does not, so squaring it in single precision would
    // overflow. The square wave changes sign every 37 samples. 1.0e-41 is below the smallest
    // normal float, about 1.2e-38.
    const Input inputs[] = {
        { "huge",            [] (int) { return 1.0e30f; } },
        { "huge at Nyquist", [] (int i) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; } },
        { "full-scale square", [] (int i) { return (i / 37) % 2 == 0 ? 1.0f : -1.0f; } },
        { "denormal",        [] (int i) { return (i % 3 - 1) * 1.0e-41f; } },
    };
    EffectRig rig (pid::eq);
    // Large boosts with high q at both ends of the spectrum, together with very wide bands, put
    // the filters under strain while the input is extreme.
    setBands (rig, { { 0, 20.0f, 18.0f, 10.0f }, { 1, 20000.0f, 18.0f, 10.0f }, { 2, 40.0f, -18.0f, 0.1f },
                     { 3, 20.0f, 18.0f, 0.1f } });
    for (float character : { 0.0f, 1.0f })
        for (const auto& s : inputs)
        {
            SCOPED_TRACE (juce::String (s.name) + (character > 0.5f ? ", console" : ""));
            rig.set ("character", character);
            // Set before the effect is made, so the console runs at its full 15 dB, a factor of
            // about 5.6, from the first sample.
            rig.set ("drive", 15.0f);
            auto eq = rig.make<ParametricEQ>();
            juce::AudioBuffer<float> input (2, 8192);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, s.sample (i));
            EXPECT_EQ (countNonFinite (rig.render (*eq, input)), 0);
        }
}
