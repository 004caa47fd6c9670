/*
 * Checks PlateEffect from two sides: its static curves and rate functions are compared with
 * tabulated numbers, and whole instances are rendered and judged by what comes out. The rendering
 * tests set parameters on an EffectRig first, then build the effect with make, then pass seeded
 * noise, an impulse or silence through it. Measured results flow through the helpers below:
 * octaveBand isolates a band, measuredRate fits its decay, and rmsDb gives window levels. The
 * impulse and tail tests take their expected values from decayRateAt, so they mean little unless
 * the static tests pass as well.
 */
#include "effects/character/PlateEffect.h"
#include "support/AllocationCounter.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The values serve as the plate index of the static functions, as the value of the "plate"
// parameter and as the index into plateName, so the order of both lists must stay in step.
enum Plate { tin, steel, deep, foil, classic };
const char* const plateName[] = { "Tin", "Steel", "Deep", "Foil", "Classic" };

// Takes a power, not an amplitude, hence the factor 10. The floor turns zero power into -300 dB
// instead of minus infinity, which keeps later subtractions finite.
double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-30)); }

// The fixed seed makes each call with the same arguments return identical samples, which the
// bit-exact comparisons rely on. Channels take turns drawing from one generator, so they differ
// from each other, and changing the channel count changes the content of channel 0 too.
juce::AudioBuffer<float> noise (int samples, float amplitude, int channels = 2, int seed = 7)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> silence (int samples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, samples);
    b.clear();
    return b;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

/** An octave band of a channel: two cookbook band-passes (Q = sqrt 2) in double. */
std::vector<double> octaveBand (const juce::AudioBuffer<float>& b, int channel, double centre, double rate)
{
    // With Q = sqrt 2 the term 2Q gives a band-pass one octave wide between its -3 dB points.
    const double w = juce::MathConstants<double>::twoPi * centre / rate;
    const double alpha = std::sin (w) / (2.0 * std::sqrt (2.0));
    const double a0 = 1.0 + alpha;
    // Normalised for unity gain at the centre. The middle feed-forward coefficient of this
    // band-pass is zero, which is why no b1 appears here or in the s1 update.
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y ((size_t) b.getNumSamples());
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = b.getSample (channel, (int) i);
    // The second pass filters the first one's output in place, with its state cleared, and so
    // doubles the skirt steepness. That keeps slower neighbouring bands from dominating the late
    // decay.
    for (int pass = 0; pass < 2; ++pass)
    {
        double s1 = 0.0, s2 = 0.0;
        for (auto& v : y)
        {
            const double out = b0 * v + s1;
            s1 = -a1 * out + s2;
            s2 = b2 * v - a2 * out;
            v = out;
        }
    }
    return y;
}

/** Decay rate in dB per second from the backward-integrated energy, fitted between -5 and -25 dB. */
double measuredRate (const std::vector<double>& y, double rate)
{
    // Each entry holds the energy from that sample to the end, so the curve falls smoothly where
    // the squared signal itself would fluctuate. It has to be summed from the back; testing before
    // the decrement lets the unsigned index stop after 0.
    std::vector<double> edc (y.size());
    double sum = 0.0;
    for (size_t i = y.size(); i-- > 0;)
        edc[i] = (sum += y[i] * y[i]);
    const double top = toDb (edc[0]);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = 0; i < edc.size(); i += 16)
    {
        const double db = toDb (edc[i]) - top;
        // The first 5 dB are skipped because the onset need not follow the steady decay, and below
        // -25 dB the cut-off end of the recording bends the curve. At least two points must fall
        // in between, or the fit's denominator is zero.
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = (double) i / rate;
        sx += t, sy += db, sxx += t * t, sxy += t * db;
        ++count;
    }
    // Least-squares slope of level over time, returned with its sign flipped so that decay is
    // positive. A line through -5 dB at 0.1 s and -25 dB at 0.5 s has slope -50 and returns 50 dB
    // per second.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -slope;
}

// Averages the power over all channels together, so one loud channel can hide a quiet one. The
// range from start to start + length must lie inside the buffer.
double rmsDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return toDb (sum / (length * b.getNumChannels()));
}
} // namespace

// Each case compares all six coefficients of one model and decay setting. The interpolation check
// afterwards expects 0.5 * (14.0077 + 10.4635) = 12.2356, the mean of two neighbouring rows.
TEST (Plate, DecayRatesAtTheMeasuredRows)
{
    struct Case { int plate; float decay; std::array<float, 6> rates; };
    const Case cases[] = {
        { tin, 0.0f, { 66.4449f, 65.4909f, -3.0514f, 31.6298f, -55.3147f, -75.6194f } },
        { tin, 0.5f, { 14.3044f, -8.1495f, -0.4224f, 3.2283f, 43.3418f, 2.594f } },
        { tin, 1.0f, { 0.0545f, -0.2052f, -0.2082f, 2.8691f, 0.1188f, 0.1558f } },
        { steel, 0.2f, { 73.7698f, 79.9384f, -96.2002f, 140.66f, 95.6997f, -62.95f } },
        { steel, 0.9f, { 0.2687f, -2.3868f, 0.9806f, 9.2381f, -10.5832f, 2.8729f } },
        { deep, 0.4f, { 20.6277f, -11.7597f, -3.1155f, -21.4437f, 84.8253f, 27.5371f } },
        { foil, 0.75f, { 3.7856f, -3.2271f, -0.922f, 19.7431f, 64.1005f, 0.8193f } },
        { classic, 0.0f, { 64.249f, 54.5074f, 15.3018f, -42.8148f, 104.1364f, -14.5238f } },
        { classic, 0.5f, { 14.0077f, -4.8315f, 8.7326f, -11.338f, 96.876f, -4.2984f } },
        { classic, 0.995f, { 0.0905f, -0.0967f, -0.2634f, 2.9164f, 0.0765f, 0.006f } },
    };
    for (const auto& c : cases)
    {
        const auto r = PlateEffect::decayRates (c.plate, c.decay);
        for (size_t k = 0; k < 6; ++k)
            EXPECT_NEAR (r[k], c.rates[k], 1.0e-4f) << plateName[c.plate] << " decay " << c.decay << " r" << k;
    }

    // Between breakpoints every column is read linearly: halfway from 0.5 to 0.55 on Classic.
    EXPECT_NEAR (PlateEffect::decayRates (classic, 0.525f)[0], 0.5f * (14.0077f + 10.4635f), 1.0e-3f);
    // Above 0.995 the last row holds.
    EXPECT_EQ (PlateEffect::decayRates (deep, 0.999f), PlateEffect::decayRates (deep, 1.0f));
}

// Separates the raw table (decayRates) from the rates the loop runs (loopRates). A rate of zero or
// less at some frequency would mean a loop that never decays or even grows there, so the sum
// 0.0905 - 0.2634 = -0.1729 shows why the table can't be used as it is.
TEST (Plate, LoopLossStaysPositiveEverywhere)
{
    // Classic "Infinite" has a net gain between 1 and 5 kHz in the table; Deep 0.4 between 5 and 12 kHz.
    EXPECT_LT (0.0905f - 0.2634f, 0.0f);
    const float frequencies[] = { 20, 50, 100, 140, 200, 300, 500, 800, 1000, 2000, 3000, 5000, 7000, 9000, 12000, 16000, 20000 };
    for (int p = 0; p < 5; ++p)
        for (int step = 0; step <= 200; ++step)
        {
            // Steps of 0.005 visit settings between the table's breakpoints as well as on them,
            // since interpolated rows must also stay positive.
            const float d = step / 200.0f;
            for (float f : frequencies)
                ASSERT_GT (PlateEffect::decayRateAt (p, d, f), 0.0f) << plateName[p] << " decay " << d << " at " << f;
        }

    // Where the table is positive everywhere the loop runs it unchanged.
    EXPECT_EQ (PlateEffect::loopRates (tin, 0.5f), PlateEffect::decayRates (tin, 0.5f));
    // Classic "Infinite": the mid band keeps its own rate; the negative region is lifted by its shelf.
    const auto r = PlateEffect::loopRates (classic, 1.0f);
    // r[0] keeps its table value while r[0] + r[2] is held at 0.02, so r[2] becomes about -0.0705
    // in place of the table's -0.2634.
    EXPECT_FLOAT_EQ (r[0], 0.0905f);
    EXPECT_NEAR (r[0] + r[2], 0.02f, 1.0e-5f);
    EXPECT_NEAR (PlateEffect::decayRateAt (classic, 1.0f, 700.0f), 0.0905f, 0.03f);
}

TEST (Plate, ShaperCurvesAndDriveGains)
{
    // One input with the expected output of both curves: shape (true, x) is the tube column and
    // shape (false, x) the solid one.
    struct Point { float x, tube, solid; };
    const Point points[] = {
        { -8, -0.2807f, -0.3353f }, { -2, -0.2968f, -0.3353f }, { -1, -0.4231f, -0.3342f }, { -0.5f, -0.3727f, -0.3078f },
        { -0.25f, -0.2281f, -0.2180f }, { 0.25f, 0.2379f, 0.1970f }, { 0.5f, 0.3915f, 0.2676f }, { 1, 0.3929f, 0.2873f },
        { 2, 0.2165f, 0.2882f }, { 8, 0.1835f, 0.2882f }, { -3, -0.2354f, -0.3353f }, { -4, -0.2147f, -0.3353f },
        { -6, -0.2129f, -0.3353f }, { 20, 0.1835f, 0.2882f },
    };
    for (const auto& p : points)
    {
        EXPECT_NEAR (PlateEffect::shape (true, p.x), p.tube, 2.0e-4f) << p.x;
        EXPECT_NEAR (PlateEffect::shape (false, p.x), p.solid, 2.0e-4f) << p.x;
    }
    EXPECT_FLOAT_EQ (PlateEffect::shape (true, 0.0f), 0.0f);
    // Near zero both curves must have a slope of about 1, so quiet signals pass at their own
    // level.
    EXPECT_NEAR (PlateEffect::shape (true, 0.001f) / 0.001f, 1.0f, 0.02f);
    EXPECT_NEAR (PlateEffect::shape (false, 0.001f) / 0.001f, 1.0f, 0.02f);

    // previousSolid starts below the solid curve's lowest value, -0.3353, so the first comparison
    // passes.
    float tubePeak = 0, tubeTrough = 0, previousSolid = -1;
    // Covers -8 to 8 in steps of 0.01. The scan is needed because the tube curve folds back: it
    // reads 0.3929 at 1 but 0.2165 at 2, and its peak of 0.4305 lies between the listed points.
    for (int i = 0; i <= 1600; ++i)
    {
        const float x = -8.0f + i * 0.01f;
        tubePeak = std::max (tubePeak, PlateEffect::shape (true, x));
        tubeTrough = std::min (tubeTrough, PlateEffect::shape (true, x));
        const float s = PlateEffect::shape (false, x);
        EXPECT_GE (s, previousSolid - 1.0e-6f) << "Solid rises monotonically, at " << x;
        previousSolid = s;
    }
    EXPECT_NEAR (tubePeak, 0.4305f, 1.0e-3f);
    EXPECT_NEAR (tubeTrough, -0.4305f, 1.0e-3f);

    // These are amplitude gains, so they convert with 20 log10: -20.2 dB is a factor of about
    // 0.098 and 6.63 dB about 2.15. In mode 2 the first gain must be exactly 1, not just close.
    const auto tube = PlateEffect::driveGains (0, -24.0f);
    EXPECT_NEAR (20.0f * std::log10 (tube[0]), -20.2f, 0.01f);
    EXPECT_NEAR (20.0f * std::log10 (tube[1]), 6.63f, 0.01f);
    const auto clean = PlateEffect::driveGains (2, -24.0f);
    EXPECT_EQ (clean[0], 1.0f);
    EXPECT_NEAR (20.0f * std::log10 (clean[1]), -4.8f, 0.01f);
}

// One instance is filled with state by a burst, reset, and then has to match an untouched instance
// bit for bit. Any state that reset misses shows up as a differing sample.
TEST (Plate, ResetIsAFreshStartWithoutAllocating)
{
    EffectRig rig (pid::plate);
    rig.set ("electronics", 1.0f);
    rig.set ("gate", 0.3f);
    auto used = rig.make<PlateEffect>();
    auto fresh = rig.make<PlateEffect>();
    const auto burst = noise (24000, 0.5f);
    rig.render (*used, burst);

    // Copied before the counter starts, because the copy itself allocates. The loop then processes
    // it in place.
    juce::AudioBuffer<float> a (burst);
    {
        ScopedAllocationCounter allocations;
        used->reset();
        for (int start = 0; start < a.getNumSamples(); start += rig.blockSize())
        {
            // A view onto the memory of a, not a copy, with the last one shortened to the samples
            // that remain. It is built inside the counted scope, so it must not allocate either.
            juce::AudioBuffer<float> view (a.getArrayOfWritePointers(), 2, start, std::min (rig.blockSize(), a.getNumSamples() - start));
            used->process (view);
        }
        EXPECT_EQ (allocations.count(), 0u);
    }
    const auto b = rig.render (*fresh, burst);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;

    // After a second reset, silence has to give exact zeros; a residue too small to hear would
    // still fail.
    used->reset();
    const auto silent = rig.render (*used, silence (48000));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < silent.getNumSamples(); ++i)
            ASSERT_EQ (silent.getSample (c, i), 0.0f) << "channel " << c << " sample " << i;

    EXPECT_EQ (used->getLatencySamples(), 0);
}

TEST (Plate, ImpulseDecaysAtTheBandRates)
{
    EffectRig rig (pid::plate);
    rig.set ("decay", 0.5f);
    rig.set ("electronics", 2.0f);
    rig.set ("modulation", 0.0f);
    auto plate = rig.make<PlateEffect>();
    const double sr = rig.sampleRate();

    // Eight seconds leave ample room for the fit: at about 14 dB per second the level reaches -25
    // dB after roughly 1.8 s.
    juce::AudioBuffer<float> impulse (2, (int) (8.0 * sr));
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto out = rig.render (*plate, impulse);

    double previous = 0.0;
    for (double centre : { 250.0, 1000.0, 4000.0 })
    {
        // The expected rates are those of Classic although the test doesn't set "plate", so it
        // depends on Classic being the default.
        const double expected = PlateEffect::decayRateAt (classic, 0.5f, (float) centre);
        const double measured = measuredRate (octaveBand (out, 0, centre, sr), sr);
        EXPECT_NEAR (measured, expected, 0.2 * expected) << centre << " Hz";
        RecordProperty ("rate" + std::to_string ((int) centre), std::to_string (measured) + " vs " + std::to_string (expected));
        // previous starts at 0, so the first band only has to decay at all; each later band must
        // decay faster than the one before.
        EXPECT_GT (measured, previous) << "faster at " << centre << " Hz than an octave band lower";
        previous = measured;
    }
}

TEST (Plate, InfiniteHoldsWithoutGrowingInEveryModel)
{
    // 60 s of noise at a low rate, then silence: the tail neither runs away nor dies.
    constexpr double rate = 16000.0;
    for (int p = 0; p < 5; ++p)
    {
        // The low sample rate keeps the cost of 72 s of audio for each of five models down.
        EffectRig rig (pid::plate, 0, rate, 1024);
        rig.set ("plate", (float) p);
        rig.set ("decay", 1.0f);
        auto plate = rig.make<PlateEffect>();
        EXPECT_EQ (plate->getTailSeconds(), 10000.0);

        const auto driven = rig.render (*plate, noise ((int) (60.0 * rate), 0.25f));
        ASSERT_TRUE (allFinite (driven)) << plateName[p];

        const int window = (int) (0.5 * rate);
        // Rendered through the same instance, so the tail starts from the energy the noise left in
        // it.
        const auto tail = rig.render (*plate, silence ((int) (12.0 * rate)));
        ASSERT_TRUE (allFinite (tail)) << plateName[p];
        // The reference is the window from 1.0 to 1.5 s, and the 21 windows after it are compared
        // with it. At 0.0905 dB per second the last one, 10.5 s later, is about 0.95 dB down, well
        // inside the 3 dB allowed.
        const double reference = rmsDb (tail, 2 * window, window);
        for (int w = 3; w < tail.getNumSamples() / window; ++w)
        {
            const double db = rmsDb (tail, w * window, window);
            EXPECT_LT (db, reference + 0.5) << plateName[p] << " grows at " << w * 0.5 << " s";
            EXPECT_GT (db, reference - 3.0) << plateName[p] << " fades at " << w * 0.5 << " s";
        }
    }
}

TEST (Plate, EqualChannelsGiveADecorrelatedTail)
{
    EffectRig rig (pid::plate);
    auto plate = rig.make<PlateEffect>();
    auto input = noise (48000, 0.25f, 2);
    // noise gives the channels different samples, so channel 0 is copied over channel 1 to make
    // any difference in the output come from the effect.
    input.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    const auto out = rig.render (*plate, input);

    double lr = 0, ll = 0, rr = 0;
    for (int i = 4800; i < out.getNumSamples(); ++i)
    {
        const double l = out.getSample (0, i), r = out.getSample (1, i);
        lr += l * r, ll += l * l, rr += r * r;
    }
    ASSERT_GT (ll, 0.0);
    // Correlation normalised by both energies: 1 for identical channels, 0 for unrelated ones. The
    // absolute value also rejects a tail that is merely inverted between the channels.
    EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.5);

    // A mono buffer runs one tank into its only channel.
    juce::AudioBuffer<float> mono (1, 4800);
    mono.copyFrom (0, 0, input, 0, 0, 4800);
    const auto monoOut = rig.render (*rig.make<PlateEffect>(), mono);
    EXPECT_GT (monoOut.getMagnitude (0, 0, 4800), 0.0f);
}

TEST (Plate, OutputDoesNotDependOnTheBlockSize)
{
    // The network runs in segments cut from each block; one-sample, odd and whole blocks give the same bits.
    struct Case { int plate; float decay; float preDelay; int channels; };
    const Case cases[] = {
        { tin, 0.3f, 0.0f, 2 }, { steel, 0.05f, 0.2f, 2 }, { deep, 0.6f, 0.0f, 2 }, { foil, 1.0f, 0.5f, 2 },
        { classic, 0.12f, 0.0f, 2 }, { classic, 0.3f, 0.1f, 1 },
    };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::plate);
        rig.set ("plate", (float) c.plate);
        rig.set ("decay", c.decay);
        rig.set ("preDelay", c.preDelay);
        rig.set ("modulation", 1.0f);
        const auto input = noise (24000, 0.25f, c.channels);
        // Each render gets a newly made effect, so the block size is all that differs between the
        // runs.
        const auto whole = rig.render (*rig.make<PlateEffect>(), input, 512);
        // 37 doesn't divide 24000, so that run ends with a short block of 24 samples; the
        // reference run ends with one of 448.
        for (int chunk : { 1, 37 })
        {
            const auto cut = rig.render (*rig.make<PlateEffect>(), input, chunk);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (cut.getSample (ch, i), whole.getSample (ch, i))
                        << plateName[c.plate] << " blocks of " << chunk << " channel " << ch << " sample " << i;
        }
    }
}

TEST (Plate, ExtremesStayFinite)
{
    struct Setting { const char* id; float value; };
    const Setting settings[] = {
        { "drive", 24.0f }, { "level", 24.0f }, { "decay", 1.0f }, { "modulation", 1.0f }, { "preDelay", 1.0f },
        { "lowCut", 1.0f }, { "highCut", 0.0f }, { "eq", 1.0f }, { "eq1Gain", 24.0f }, { "eq1Q", 1.0f },
        { "eq2Gain", -24.0f }, { "eq2Freq", 1.0f }, { "gate", 0.0f }, { "gateDepth", 1.0f }, { "pan", -1.0f },
        { "width", 0.0f }, { "lowSlope", 2.0f }, { "highSlope", 0.0f },
    };
    // The same extreme settings are repeated for each electronics mode, with all parameters set
    // before the effect is built.
    for (float electronics : { 0.0f, 1.0f, 2.0f })
    {
        EffectRig rig (pid::plate);
        rig.set ("electronics", electronics);
        for (const auto& s : settings)
            rig.set (s.id, s.value);
        auto plate = rig.make<PlateEffect>();
        const auto out = rig.render (*plate, noise (96000, 1.0f));
        EXPECT_TRUE (allFinite (out)) << electronics;
        // A muted output would pass the finite check, so some signal is required as well.
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    }
}

TEST (Plate, TailFollowsTheSlowestBand)
{
    EffectRig rig (pid::plate);
    auto plate = rig.make<PlateEffect>();
    const double tail = plate->getTailSeconds();
    EXPECT_GE (tail, 0.3);
    // The upper bound follows from the floor of 0.5 dB per second used below: 60 / 0.5 = 120 s is
    // the longest decay that can be reported at ordinary settings.
    EXPECT_LE (tail, 0.25 + 0.3 + 120.0);
    float slowest = 1.0e9f;
    for (float f : { 63.0f, 250.0f, 1000.0f, 4000.0f })
        slowest = std::min (slowest, PlateEffect::decayRateAt (classic, 0.3f, f));
    // The tail is the time the slowest of the four probed bands needs to fall by 60 dB, plus 0.3
    // s; at 10 dB per second that would be 6.3 s. No parameter is set, so the defaults must be
    // Classic with decay 0.3.
    EXPECT_NEAR (tail, 0.3 + 60.0 / std::max (slowest, 0.5f), 1.0e-3);
}
