/*
 * Checks PummelEffect by formula, by behaviour and against a second implementation. The static
 * curves and the tone filter are compared with listed values, then fixtures render loud, quiet and
 * modulated signals to check decay to silence, bounded output and smooth filter changes. Finally
 * referencePummel recomputes the whole signal path one sample at a time, in double as the exact
 * result and in float as a measure of unavoidable rounding, and the effect must come about as
 * close to the exact result as the float version does. A change to the effect's constants or order
 * of steps has to be mirrored there.
 */
#include "effects/character/PummelEffect.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using PummelFixture = FixtureOf<PummelEffect, pid::pummel>;

/** The response in dB of taps at a frequency. */
double tapsDb (const std::vector<float>& taps, int length, double hz, double fs)
{
    // Sums the taps against a rotating phasor at exactly the requested frequency, so hz need not
    // fall on a transform bin. Only the first length taps count, which lets callers pass longer,
    // padded vectors.
    std::complex<double> sum;
    for (int j = 0; j < length; ++j)
        sum += (double) taps[(size_t) j] * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / fs * j);
    return toDb (std::abs (sum));
}
} // namespace

TEST (PummelEffect, LatencyFollowsTheSampleRateAndNeverFallsBelowEight)
{
    // The latency scales as 64 samples per 48000 Hz, rounded: 44100 gives 58.8, hence 59. At 4000
    // Hz the formula gives 5.3 and the minimum of 8 takes over.
    const struct { double rate; int latency; } cases[] = { { 44100.0, 59 }, { 48000.0, 64 }, { 96000.0, 128 },
                                                           { 8000.0, 11 }, { 4000.0, 8 } };
    for (const auto& c : cases)
    {
        PummelFixture f ({}, c.rate);
        EXPECT_EQ (f.effect->getLatencySamples(), c.latency) << c.rate;
        // An odd length puts the middle tap at index latency, so a symmetric filter delays by a
        // whole number of samples, 64 of 129 taps at 48 kHz.
        EXPECT_EQ (f.effect->firLength(), 2 * c.latency + 1);
    }
}

TEST (PummelEffect, GainCurveAndCrushFollowTheirFormulas)
{
    struct Case { float level, out; };
    // Below the knee unchanged, 13:1 above it, and the knee's quadratic in between; continuous at both edges.
    const Case cases[] = { { -60.0f, -60.0f }, { -28.65f, -28.65f }, { -19.8f, -19.8f - 0.9230769f * 8.85f * 8.85f / 35.4f },
                           { 0.0f, 19.8f / 13.0f - 19.8f }, { -10.95f, 8.85f / 13.0f - 19.8f } };
    for (const auto& c : cases)
        EXPECT_NEAR (PummelEffect::gainCurve (c.level), c.out, 2.0e-3f) << c.level;
    // Reads the curve just below and just above each knee edge; a mismatch between neighbouring
    // branches would show as a step.
    for (float edge : { -28.65f, -10.95f })
        EXPECT_NEAR (PummelEffect::gainCurve (edge - 1.0e-3f), PummelEffect::gainCurve (edge + 1.0e-3f), 3.0e-3f);

    // crushDb runs from 5.48 to 37.7 dB but not in a straight line, which would give 15.15 at 0.3
    // instead of 16.56. Input above 1 is held at the top value.
    EXPECT_NEAR (PummelEffect::crushDb (0.0f), 5.48f, 1.0e-4f);
    EXPECT_NEAR (PummelEffect::crushDb (0.3f), 16.56f, 0.01f);
    EXPECT_NEAR (PummelEffect::crushDb (1.0f), 37.7f, 1.0e-4f);
    EXPECT_NEAR (PummelEffect::crushDb (7.0f), 37.7f, 1.0e-4f);
    // The clipper leaves small values alone and levels off at 0.34.
    EXPECT_NEAR (PummelEffect::softClip (0.01f), 0.01f, 1.0e-6f);
    EXPECT_NEAR (PummelEffect::softClip (1000.0f), 0.34f, 1.0e-4f);
}

TEST (PummelEffect, ToneTableGivesItsTellingRowsAndTheFirFollowsIt)
{
    // Columns 0, 21, 35, 42, 49, 56, 63 of the rows for darkness 0, 0.25, 0.5, 0.75 and 1.
    const double columns[] = { 0, 21, 35, 42, 49, 56, 63 };
    const float rows[5][7] = { { 0.15f, 0.15f, 0.14f, 0.12f, -0.07f, -0.84f, -2.55f },
                               { 0.15f, 0.15f, 0.15f, 0.12f, -0.07f, -6.14f, -18.5f },
                               { 0.17f, 0.17f, 0.12f, -0.41f, -6.76f, -22.13f, -34.63f },
                               { -0.91f, -0.96f, -2.16f, -6.87f, -22.63f, -38.0f, -50.02f },
                               { -5.37f, -5.46f, -7.64f, -16.46f, -40.26f, -55.0f, -65.55f } };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
        {
            const float hz = 20.0f * std::pow (1200.0f, (float) (columns[c] / 63.0));
            EXPECT_NEAR (PummelEffect::toneDb (0.25f * (float) r, hz), rows[r][c], 0.01f) << "row " << 5 * r << " col " << columns[c];
        }

    // The family stays within its range and darkens monotonically.
    float lowest = 0.0f, highest = -100.0f;
    // Visits the 21 rows and 64 columns at their own positions, so the extremes found are table
    // entries and not interpolated values.
    for (int row = 0; row <= 20; ++row)
        for (int column = 0; column < 64; ++column)
        {
            const float v = PummelEffect::toneDb ((float) row / 20.0f, 20.0f * std::pow (1200.0f, (float) column / 63.0f));
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
    // Darkness moves in steps of 0.005 and frequency by 5 percent, so interpolation between rows
    // and columns is covered too. Each step is compared with the one before it, with 0.05 dB of
    // slack for small reversals.
    for (int step = 0; step <= 200; ++step)
        for (float hz = 20.0f; hz <= 24000.0f; hz *= 1.05f)
        {
            const float v = PummelEffect::toneDb ((float) step / 200.0f, hz);
            if (step > 0)
            {
                ASSERT_LE (v, PummelEffect::toneDb ((float) (step - 1) / 200.0f, hz) + 0.05f) << step << " " << hz;
            }
        }
    EXPECT_NEAR (lowest, -70.23f, 0.01f);
    EXPECT_NEAR (highest, 0.33f, 0.01f);

    // The linear-phase FIR lands on the table (within its window's smoothing), and the taps the audio thread
    // interpolates match the exact design between the precomputed steps.
    PummelFixture f;
    const int length = f.effect->firLength();
    std::vector<float> exact ((size_t) length + 8), interpolated ((size_t) length + 8);
    // 0.37 and 0.61 fall between the table's rows, which are 0.05 apart, while 0 and 1 test the
    // ends.
    for (float darkness : { 0.0f, 0.37f, 0.61f, 1.0f })
    {
        SCOPED_TRACE (darkness);
        std::fill (interpolated.begin(), interpolated.end(), 0.0f);
        f.effect->designTone (exact, darkness);
        f.effect->toneTaps (interpolated, darkness);
        for (double hz : { 100.0, 1000.0, 3000.0, 8000.0 })
        {
            // The finite filter smooths the table's curve, hence 0.6 dB here; the two sets of taps
            // describe the same filter and must agree far more closely.
            EXPECT_NEAR (tapsDb (exact, length, hz, 48000.0), PummelEffect::toneDb (darkness, (float) hz), 0.6) << hz;
            EXPECT_NEAR (tapsDb (interpolated, length, hz, 48000.0), tapsDb (exact, length, hz, 48000.0), 0.05) << hz;
        }
        for (int j = 0; j < length; ++j)
            ASSERT_NEAR (exact[(size_t) j], exact[(size_t) (length - 1 - j)], 1.0e-6f);   // symmetric: linear phase
    }
}

TEST (PummelEffect, LoudNoiseThenSilenceEndsInSilence)
{
    for (Settings s : { Settings {}, Settings { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 1.0f }, { "fast", 0.0f } } })
    {
        // The same instance plays the noise and then the silence, so the tail shows what its
        // filters and envelopes still hold.
        PummelFixture f (s);
        f.render (makeSignal (Signal::noise, 96000, 48000.0, 0.0, 1.0f));
        const auto tail = f.silence (3.0);
        const int n = tail.getNumSamples();
        double sum = 0.0;
        // Only the last 4800 samples are judged. Their peak must be below -120 dBFS, and the mean
        // of channel 0 is held to a limit a hundred times lower, which catches a small constant
        // offset.
        for (int i = n - 4800; i < n; ++i)
            sum += tail.getSample (0, i);
        EXPECT_LT (tail.getMagnitude (n - 4800, 4800), 1.0e-6f);
        EXPECT_LT (std::abs (sum / 4800.0), 1.0e-8);
    }
}

TEST (PummelEffect, SquashesLoudInputAndStaysBoundedAtExtremes)
{
    // A loud tone comes out far below a quiet one's gain; the soft clipper at 0.34 and the FIR bound the output.
    const auto loud = makeSignal (Signal::sine, 48000, 48000.0, 200.0, 1.0f);
    const auto quiet = makeSignal (Signal::sine, 48000, 48000.0, 200.0, 0.001f);
    // Separate fixtures keep the gain reduction built up by the loud tone from affecting the quiet
    // one.
    PummelFixture a, b;
    const auto outLoud = a.render (loud), outQuiet = b.render (quiet);
    // Each measured amplitude is divided by its input's amplitude, so the two gains compare
    // directly although the inputs are 60 dB apart.
    const double loudGain = amplitudeAt (outLoud, 0, 200.0, 48000.0, 24000) / 1.0;
    const double quietGain = amplitudeAt (outQuiet, 0, 200.0, 48000.0, 24000) / 0.001;
    EXPECT_LT (toDb (loudGain), toDb (quietGain) - 20.0);

    for (Settings s : { Settings { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 0.0f } },
                        Settings { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 1.0f }, { "fast", 0.0f } },
                        Settings { { "crush", 0.0f }, { "crunch", 0.0f }, { "darkness", 0.5f } } })
    {
        PummelFixture f (s);
        auto hot = makeSignal (Signal::noise, 48000, 48000.0, 0.0, 1.0f);
        hot.applyGain (1000.0f);
        const auto out = f.render (hot);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        // The limit is 1 and not 0.34 because filtering after the clipper can add clipped samples
        // up to more than the clip level.
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1.0f);
    }
}

TEST (PummelEffect, AMovingDarknessFadesBetweenResponsesWithoutJumps)
{
    // Darkness swept every block: each step is faded in over its block, so the output never jumps.
    PummelFixture f;
    const auto input = makeSignal (Signal::sine, 48000, 48000.0, 6000.0, 0.05f);
    auto out = input;
    float largestStep = 0.0f, previous = 0.0f;
    for (int start = 0, b = 0; start < out.getNumSamples(); start += 512, ++b)
    {
        // Set before each block, so every process call meets a new target; the sine sweeps
        // darkness through its whole range of 0 to 1.
        f.rig.modulate ("darkness", 0.5f + 0.5f * std::sin (0.3f * (float) b));
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (512, out.getNumSamples() - start));
        f.effect->process (view);
        for (int i = 0; i < view.getNumSamples(); ++i)
        {
            // The start-up is left out of the maximum, but previous is still updated there and
            // carries over from block to block, so jumps at block boundaries are measured as well.
            if (start + i > 4800)
                largestStep = std::max (largestStep, std::abs (view.getSample (0, i) - previous));
            previous = view.getSample (0, i);
        }
    }
    // A 6 kHz sine of the output's amplitude moves at most 2 pi 6000 / 48000 of it per sample.
    EXPECT_LT (largestStep, 0.8f * out.getMagnitude (0, 4800, 43200) + 1.0e-4f);
}

namespace
{
/** The effect's signal path at steady settings, sample by sample in the plain arithmetic of its definition
    (library logarithm, power and tanh) in floats or doubles: the block loops, their fast approximations and their
    fused multiply-adds are held against it. */
template <typename T>
std::vector<std::vector<T>> referencePummel (const juce::AudioBuffer<float>& input, int channels, float crush,
                                             float crunch, bool fast, const std::vector<float>& taps, double fs)
{
    // Smoothing coefficient of a one-pole follower with time constant t in seconds. At 48 kHz the
    // attack of 0.00058 s spans 27.84 samples and gives about 0.035.
    auto k = [fs] (double t) { return (T) (1.0 - std::exp (-1.0 / (t * fs))); };
    const T attack = k (0.00058), release = k (0.0145), rise = k (0.0133), fall = k (0.0122), floorRise = k (0.0052);
    // The floor falls linearly, by 80.2 dB per second, unlike the exponential followers above.
    const T floorFall = (T) (80.2 / fs);
    const T smoothing = (T) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * std::min (0.45 * fs, 1613.0) / fs));
    // Coefficients of a second-order high-pass. b0 + b1 + b2 is zero, so a constant input is
    // removed completely.
    const double w = 162.54600916979484 / fs, cw = std::cos (w), alpha = std::sin (w) / 0.936, nn = 1.0 + alpha;
    const T b0 = (T) ((1.0 + cw) / 2.0 / nn), b1 = (T) (-(1.0 + cw) / nn), b2 = b0;
    const T a1 = (T) (-2.0 * cw / nn), a2 = (T) ((1.0 - alpha) / nn);
    const T r = (T) std::exp (-234.17433 / fs), k8 = (T) (1.0 - std::exp (-50.265484 / fs));
    // Stays 0 up to crush 0.719 and reaches 1 near 0.772, so the test case with crush 0.75 runs
    // with a partial value of about 0.58.
    const T extra = juce::jlimit<T> ((T) 0.0, (T) 1.0, (crush * (T) 10.0 - (T) 7.19) / (T) 0.52999973);
    const T f = std::pow ((T) 10.0, PummelEffect::crushDb (crush) / (T) 20.0), g = std::pow ((T) 10.0, (T) 31.0 * crunch / (T) 20.0);
    // The release lengthens with crush: 16 * 0.3 + 30 = 34.8 ms at crush 0.3 when fast, and 116 ms
    // at crush 1 when slow.
    const T grRelease = k ((16.0 * crush + (fast ? 30.0 : 100.0)) * 0.001);
    const T decay = (T) ((fast ? 1.0 : 0.52) / fs);
    const T tick = (T) (1.0 / fs);

    T env1 = 0, env2 = 0, env3 = 0, gr = 0, pump = 0, hold = 0, floorDb = -(T) 37.7;
    bool polarity = false, latched = false;
    T smoothed[2] {}, s1[2] {}, s2[2] {}, dcX[2] {}, dcY[2] {}, hp[2] {};
    const int length = (int) taps.size();
    std::vector<T> line[2] { std::vector<T> ((size_t) length), std::vector<T> ((size_t) length) };

    std::vector<std::vector<T>> out ((size_t) channels, std::vector<T> ((size_t) input.getNumSamples()));
    // The floor of 1e-6 reads silence as -120 dB and keeps the logarithm finite.
    auto db = [] (T x) { return (T) 20 * std::log10 (std::max (x, (T) 1.0e-6)); };
    auto curve = [] (T level)
    {
        const T x = level + (T) 19.8;
        if (2 * x < (T) -17.7)
            return level;
        if (2 * x > (T) 17.7)
            return x / 13 - (T) 19.8;
        return level - (T) 0.9230769 * (x + (T) 8.85) * (x + (T) 8.85) / (T) 35.4;
    };
    // Lifts pump and never lowers it, with a cap of 52 dB. The polarity is latched only on the way
    // up through 39.9: a rise from 38 to 45 latches it, a further one from 45 to 50 leaves it
    // alone.
    auto raise = [&] (T to)
    {
        if (pump >= to)
            return;
        const T raised = std::min (to, (T) 52.0);
        if (pump <= (T) 39.9 && raised > (T) 39.9)
            latched = polarity;
        pump = raised;
    };
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        T s[2] {};
        for (int j = 0; j < channels; ++j)
        {
            const T x = (T) input.getSample (j, i);
            const T y = b0 * x + s1[j];
            s1[j] = b1 * x - a1 * y + s2[j];
            s2[j] = b2 * x - a2 * y;
            // Removes the remaining constant part: the output follows changes of y and leaks
            // towards zero by the factor r. Input gain f is applied after this, so the filter
            // states hold the signal before the gain.
            const T dc = (y + dcY[j] - dcX[j]) * r;
            dcX[j] = y;
            dcY[j] = dc;
            s[j] = f * dc;
        }
        // In mono the only channel stands in for both, which makes the side part 0 and the mid
        // part the signal itself.
        const T a = s[0], b = channels > 1 ? s[1] : s[0];
        const T m = std::max (std::abs ((a - b) / 2), std::abs ((a + b) / 2));
        env1 += (m - env1) * (m > env1 ? attack : release);
        // c1 is the gain reduction in dB that the static curve asks for at this level; it is 0
        // below the knee.
        const T t1 = db (env1), c1 = std::max (t1 - curve (t1), (T) 0.0);
        for (int j = 0; j < channels; ++j)
            smoothed[j] += (s[j] - smoothed[j]) * smoothing;
        const T v = smoothed[0], u = channels > 1 ? smoothed[1] : smoothed[0];
        const T side = std::abs ((v - u) / 2), mid = std::abs ((v + u) / 2), b2v = std::max (side, mid);
        // The sign is taken from the stronger of side and mid, and only while the envelope rises.
        // This must come before env2 is updated, since the comparison needs its old value.
        if (env2 < b2v)
            polarity = (side > mid ? v - u : v + u) * (T) 0.5 < (T) 0.0;
        env2 += (b2v - env2) * (b2v > env2 ? attack : release);
        const T t2 = db (env2), c2 = std::max (t2 - curve (t2), (T) 0.0);
        env3 += (c2 - env3) * (c2 > env3 ? rise : fall);
        // Reduction in excess of its own running average, so x is large at sudden peaks and
        // shrinks when the level holds steady.
        const T x = c2 - env3;
        // h grows from 0 at 30.2 dB above the floor to 1 at 52.7 dB. It reads the floor before
        // this sample's update, so moving the line changes the result.
        const T h = juce::jlimit<T> ((T) 0.0, (T) 1.0, (t1 - floorDb - (T) 30.2) / (T) 22.5);
        // The floor rises towards a louder level but sinks only while pump is at or below 39.9. It
        // stops at the current level when sinking and never goes below -37.7, its starting value.
        if (t1 > floorDb)
            floorDb += (t1 - floorDb) * floorRise;
        else if (pump <= (T) 39.9)
            floorDb = std::max (floorDb - floorFall, t1);
        floorDb = std::max (floorDb, -(T) 37.7);
        // Adds a boost for sudden peaks to the static reduction: with x = 18, h = 0.5 and c1 = 20
        // the result is 1.9 * 7.64 * 0.5 + 20 = 27.26 dB.
        const T compressor = std::max (x - (T) 16.1, (T) 0.0) * (T) 7.64 * h + c1;
        raise (compressor);
        if (extra > (T) 0.0 && x > (T) 12.3)
            raise (std::max (c1 - (T) 42.1, (T) 0.0) * (T) 2.93 * extra + c1);
        // hold gains ten times the elapsed time while c1 is above 48.1, so 40 ms there fills it to
        // 0.4 s. It then runs down in real time.
        if (c1 > (T) 48.1)
            hold = std::min (hold + (T) 10.0 * tick, (T) 0.4);
        else if (hold > (T) 0.0)
            hold -= tick;
        // pump falls only once hold has run out, and faster the lower it is: at 40 dB the fast
        // setting gives 10 * 0.32 + 33.6 = 36.8 dB per second. A latched negative polarity slows
        // this to 0.49 of that.
        if (hold <= (T) 0.0 && pump > (T) 0.0)
            pump = std::max (pump - (latched ? (T) 0.49 : (T) 1.0) * decay * (std::max ((T) 50.0 - pump, (T) 0.0) * (T) 0.32 + (T) 33.6), (T) 0.0);
        // pump takes part only above 39.9; below that the compressor value alone sets the target.
        // A higher target is adopted at once, a lower one is approached with grRelease.
        const T kk = std::max (pump > (T) 39.9 ? pump : (T) 0.0, compressor);
        gr = kk <= gr ? gr + (kk - gr) * grRelease : kk;
        // Reduction is limited to 50 dB, so the gain doesn't go below about 0.0032.
        const T gain = std::pow ((T) 10.0, -std::min (gr, (T) 50.0) / (T) 20.0);
        for (int j = 0; j < channels; ++j)
        {
            const T vv = gain * s[j];
            const T t = (T) 0.3 * std::tanh (vv / (T) 0.3);
            // The squared term has the same sign for both halves of the wave, which makes the
            // shape asymmetric and adds an offset. The slow follower hp subtracts that offset
            // again after the clipper.
            const T mm = ((T) 0.5 * t * t + vv) * g;
            // The eighth power ignores the sign of mm, so c keeps it and stays within 0.34. At mm
            // = 0.34 the divisor is 2^0.125, giving about 0.312.
            const T c = mm / std::pow (1 + std::pow (mm / (T) 0.34, (T) 8), (T) 0.125);
            const T d = c - hp[j];
            hp[j] += d * k8;
            // Shifts the history by one place: the oldest value wraps to index 0 and is
            // overwritten by d, so index q holds the value from q samples ago.
            std::rotate (line[j].rbegin(), line[j].rbegin() + 1, line[j].rend());
            line[j][0] = d;
            T sum = 0;
            for (int q = 0; q < length; ++q)
                sum += line[j][(size_t) q] * (T) taps[(size_t) q];
            out[(size_t) j][(size_t) i] = sum;
        }
    }
    return out;
}
} // namespace

TEST (PummelEffect, BlockLoopsFollowThePlainArithmetic)
{
    // Noise bursts over a quiet bed, so that the floor, the pump, its hold and both polarities all take part.
    const int n = 48000;
    const auto noise = makeSignal (Signal::noise, n, 48000.0, 0.0, 1.0f);
    // The plain numbers repeat what the settings give the effect, and a setting left out must
    // equal its default there. The empty first case therefore depends on crush 0.3, crunch 0,
    // darkness 0 and fast on.
    const struct { Settings settings; float crush, crunch, darkness; bool fast; int channels; } cases[] = {
        { {}, 0.3f, 0.0f, 0.0f, true, 2 },
        { { { "crush", 1.0f }, { "crunch", 1.0f }, { "darkness", 1.0f }, { "fast", 0.0f } }, 1.0f, 1.0f, 1.0f, false, 2 },
        { { { "crush", 0.75f }, { "crunch", 0.4f }, { "darkness", 0.3f } }, 0.75f, 0.4f, 0.3f, true, 2 },
        { { { "crush", 0.6f }, { "darkness", 0.5f } }, 0.6f, 0.0f, 0.5f, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.crush << " " << c.crunch << " " << c.darkness << " " << c.channels);
        juce::AudioBuffer<float> input (c.channels, n);
        // Channel 1 plays the same noise backwards, so side and mid both carry signal. The level
        // is 0.7 for 4800 samples and 0.01 for the next 9600, a drop of about 37 dB.
        for (int j = 0; j < c.channels; ++j)
            for (int i = 0; i < n; ++i)
                input.setSample (j, i, noise.getSample (0, j == 0 ? i : n - 1 - i) * ((i / 4800) % 3 == 0 ? 0.7f : 0.01f));

        PummelFixture f (c.settings);
        std::vector<float> taps ((size_t) f.effect->firLength());
        // The reference uses the effect's own taps, so a fault in the tone design doesn't show
        // here, and both outputs carry the same filter delay and can be compared sample by sample.
        f.effect->toneTaps (taps, c.darkness);
        const auto exact = referencePummel<double> (input, c.channels, c.crush, c.crunch, c.fast, taps, 48000.0);
        const auto plain = referencePummel<float> (input, c.channels, c.crush, c.crunch, c.fast, taps, 48000.0);
        const auto out = f.render (input);
        for (int j = 0; j < c.channels; ++j)
        {
            // Float arithmetic in any order strays from the exact result (the low high-pass and the thresholds of
            // the gain computer amplify rounding); the effect must stay about as close to it as the plain form.
            double power = 0.0, errorPlain = 0.0, errorOut = 0.0, largestOut = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double e = exact[(size_t) j][(size_t) i];
                const double dp = plain[(size_t) j][(size_t) i] - e, dout = out.getSample (j, i) - e;
                power += e * e;
                errorPlain += dp * dp;
                errorOut += dout * dout;
                largestOut = std::max (largestOut, std::abs (dout));
            }
            // Signal-to-error ratios against the double result. The 6 dB margin lets the effect's
            // error be about twice the plain float version's in amplitude, and the fixed 55 dB
            // limit still applies when the plain version does badly.
            const double plainDb = 10.0 * std::log10 (power / errorPlain), outDb = 10.0 * std::log10 (power / errorOut);
            EXPECT_GT (outDb, plainDb - 6.0) << j;
            EXPECT_GT (outDb, 55.0) << j;
            EXPECT_LT (largestOut, 3.0e-3) << j;   // no sample strays by more than -50 dBFS
        }
    }
}
