/*
 * Tests a two-tap delay effect from the bottom up and the top down: static parameter curves,
 * reported tap times and tail, whole renders, and finally the delay line and warp timeline used
 * directly. The render tests set parameters on an EffectRig, make the effect with a TempoProvider,
 * pass a buffer through rig.render and judge the returned samples. Input noise is seeded, so two
 * renders that should match get the same samples. Some checks allow a tolerance, while those on
 * block size and reset demand equal samples.
 */
#include "effects/character/TwinTapEffect.h"
#include "support/AllocationCounter.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The values are cast to float and sent to the "algorithm" parameter, so their order must stay in
// step with the numbering the effect uses: classic is 0 and pingPong is 5.
enum Algorithm { classic, parallel, reverb, series, crissCross, pingPong };

// One generator fills both channels in turn, frame by frame, so left and right differ but a given
// seed repeats exactly. Samples run from -amplitude to just under +amplitude.
juce::AudioBuffer<float> noise (int samples, float amplitude, int seed = 3)
{
    juce::AudioBuffer<float> b (2, samples);
    juce::Random random (seed);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> silence (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    // A new AudioBuffer holds undefined samples until it is cleared or written.
    b.clear();
    return b;
}

float peak (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (c, i);
            // std::max (m, NaN) returns m, so a NaN would vanish from the result. Returning
            // INFINITY instead makes every upper bound placed on the peak fail.
            if (! std::isfinite (v))
                return INFINITY;
            m = std::max (m, std::abs (v));
        }
    return m;
}
} // namespace

TEST (TwinTap, KnobMaps)
{
    EXPECT_EQ (TwinTapEffect::knobToMs (0.0f), 0.0f);
    EXPECT_NEAR (TwinTapEffect::knobToMs (1.0f), 8000.0f, 0.01f);
    EXPECT_NEAR (TwinTapEffect::knobToMs (0.66f), 171.955f, 0.01f);
    EXPECT_NEAR (TwinTapEffect::knobToMs (0.72f), 339.0f, 0.5f);
    // Knob values past the end are held there: 2.0 gives the same 8000 ms as 1.0.
    EXPECT_NEAR (TwinTapEffect::knobToMs (2.0f), 8000.0f, 0.01f);

    struct Point { float x, y; };
    // The 0.95 point checks the reading between 0.9 and 1: halfway from 0.659 to 1 is 0.8295. The
    // inputs -1 and 3 must land on the end values 0 and 1.
    for (const auto& p : { Point { 0, 0 }, Point { 0.1f, 0.0104f }, Point { 0.327f, 0.0412f }, Point { 0.5f, 0.093f },
                           Point { 0.75f, 0.336f }, Point { 0.9f, 0.659f }, Point { 1, 1 }, Point { 0.95f, 0.8295f },
                           Point { -1, 0 }, Point { 3, 1 } })
        EXPECT_NEAR (TwinTapEffect::vcoCurve (p.x), p.y, 1.0e-5f) << p.x;

    EXPECT_NEAR (TwinTapEffect::lowCutHz (0.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (TwinTapEffect::lowCutHz (1.0f), 1000.0f, 0.01f);

    struct Pan { float v, left, right; };
    // The loudest one-sided setting is 0.125 from the end, not the end itself. At the centre 1 and
    // 1 carry the same power as a single 1.414, as both squares sum to 2, while 1.366 at the
    // extremes is slightly less.
    for (const auto& p : { Pan { 0, 1.366f, 0 }, Pan { 0.125f, 1.414f, 0 }, Pan { 0.5f, 1, 1 }, Pan { 0.875f, 0, 1.414f },
                           Pan { 1, 0, 1.366f } })
    {
        const auto g = TwinTapEffect::panGains (p.v);
        EXPECT_NEAR (g[0], p.left, 1.0e-3f) << p.v;
        EXPECT_NEAR (g[1], p.right, 1.0e-3f) << p.v;
    }

    struct Cut { float v, corner, amount; };
    // The last corner is the geometric mean of 617 and 1291, about 892.5, so the corner has to
    // move evenly in ratio rather than in Hz over that stretch.
    for (const auto& c : { Cut { 0, 617, 0.853f }, Cut { 0.5f, 1829, 0.575f }, Cut { 1, 6000, 0 },
                           Cut { 0.125f, 617.0f * std::sqrt (1291.0f / 617.0f), 0.7765f } })
    {
        const auto r = TwinTapEffect::highCutResponse (c.v);
        EXPECT_NEAR (r[0], c.corner, 0.05f) << c.v;
        EXPECT_NEAR (r[1], c.amount, 1.0e-4f) << c.v;
    }

    // Exact equality is fair here: (0.002 / 2.85) to the power 2.777 is about 2e-9, far too small
    // to change a float near 1. At 1000 the curve has flattened onto its limit of 2.85.
    EXPECT_EQ (TwinTapEffect::compand (0.002f), 0.002f);
    EXPECT_NEAR (TwinTapEffect::compand (1000.0f), 2.85f, 0.01f);
    // The curve, through its table and past it, as the closed form gives it to float rounding, odd in x.
    double worst = 0.0;
    for (int i = 1; i <= 60000; ++i)
    {
        const float x = 0.001f * (float) i;
        const double exact = x / std::pow (1.0 + std::pow (x / 2.85, 2.777), 1.0 / 2.777);
        // The error is taken relative to the exact value, so small inputs are held as tightly as
        // large ones. This is why i starts at 1: x = 0 would divide by zero.
        worst = std::max (worst, std::abs (TwinTapEffect::compand (x) - exact) / exact);
        EXPECT_EQ (TwinTapEffect::compand (-x), -TwinTapEffect::compand (x));
    }
    EXPECT_LT (worst, 2.0e-7);
    EXPECT_EQ (TwinTapEffect::writeClip (5.0f), 0.636f);
    EXPECT_EQ (TwinTapEffect::writeClip (-0.7f), -0.636f);
    // 0.5 is below the 0.636 ceiling and still comes out as 0.49, so the clip bends the signal
    // before it limits and a plain clamp would fail.
    EXPECT_NEAR (TwinTapEffect::writeClip (0.5f), 0.49f, 1.0e-6f);
}

TEST (TwinTap, TapTimesAndTail)
{
    EffectRig rig (pid::twintap);
    TempoProvider tempo;
    auto fx = rig.make<TwinTapEffect> (tempo);
    // The knob's 0.001 steps hold the default 0.1875 as 0.187.
    const double beatsB = 0.187;
    // 0.125 * 4.072 is 0.509 beats, and at 0.5 s per beat that makes 0.2545 s.
    EXPECT_NEAR (fx->tapSeconds (0), 0.125 * 4.072 * 0.5, 1.0e-6);
    EXPECT_NEAR (fx->tapSeconds (1), beatsB * 4.072 * 0.5, 1.0e-6);
    // Ten beats per minute would be 6 s per beat, but the expected 3 s is the beat at 20, so
    // slower tempos are held at that floor.
    tempo.bpm = 10.0;
    EXPECT_NEAR (fx->tapSeconds (0), 0.125 * 4.072 * 3.0, 1.0e-6);
    tempo.bpm = 120.0;

    // Unit 0 reads the time knob in milliseconds. Full knob is 8 s, and multiply is an exponent of
    // two, so 3 gives 8 * 8 = 64 s. With multiply at 0 and adjust at 1, the 8 s are halved to 4 s.
    rig.set ("unitA", 0.0f);
    rig.set ("timeA", 1.0f);
    rig.set ("multiply", 3.0f);
    EXPECT_NEAR (fx->tapSeconds (0), 64.0, 1.0e-3);
    rig.set ("multiply", 0.0f);
    rig.set ("adjust", 1.0f);
    EXPECT_NEAR (fx->tapSeconds (0), 4.0, 1.0e-3);
    EXPECT_NEAR (fx->tapSeconds (1), beatsB * 4.072 * 0.25, 1.0e-6);
    rig.set ("link", 1.0f);
    EXPECT_NEAR (fx->tapSeconds (0), fx->tapSeconds (1), 1.0e-9);
    // The tail checks below count in passes of tap B, so the earlier settings are undone first.
    // Left in milliseconds at full knob, tap A would last 8 s and outlast tap B's 0.38 s.
    rig.set ("link", 0.0f);
    rig.set ("adjust", 0.0f);
    rig.set ("unitA", 1.0f);

    rig.set ("fbA", 0.0f);
    rig.set ("fbB", 0.0f);
    EXPECT_NEAR (fx->getTailSeconds(), 2.0 * fx->tapSeconds (1) + 0.1, 1.0e-6);
    rig.set ("fbB", 0.5f);
    // A loop gain of 0.3125 loses about 10.1 dB per pass, so 60 dB takes about 5.94 passes. One
    // more pass and the fixed 0.1 s bring the tail to about 2.74 s.
    const double g = 1.25 * 0.25;
    EXPECT_NEAR (fx->getTailSeconds(), (60.0 / -(20.0 * std::log10 (g)) + 1.0) * fx->tapSeconds (1) + 0.1, 1.0e-6);
    rig.set ("fbA", 0.89f);
    EXPECT_EQ (fx->getTailSeconds(), 600.0);
    // With fbA back at 0 the tail would again be the short one computed above, so the 600 s that
    // follows can come from freeze alone.
    rig.set ("fbA", 0.0f);
    rig.set ("freeze", 1.0f);
    EXPECT_EQ (fx->getTailSeconds(), 600.0);
    EXPECT_EQ (fx->getLatencySamples(), 0);
}

TEST (TwinTap, ImpulseComesBackOncePerTap)
{
    EffectRig rig (pid::twintap);
    TempoProvider tempo;   // 120 beats per minute
    rig.set ("algorithm", (float) parallel);
    rig.set ("fbA", 0.0f);
    rig.set ("fbB", 0.0f);
    rig.set ("depth", 0.0f);
    auto fx = rig.make<TwinTapEffect> (tempo);

    juce::AudioBuffer<float> input (2, 24000);
    input.clear();
    input.setSample (0, 0, 0.25f);
    input.setSample (1, 0, 0.25f);
    const auto out = rig.render (*fx, input);

    // 0.125 and (the knob's step) 0.187 of 4.072 beats at 120 beats per minute.
    const int tapA = (int) std::lround (0.2545 * 48000.0), tapB = (int) std::lround (0.187 * 4.072 * 0.5 * 48000.0);
    // The taps fall at samples 12216 and 18275, so windows of 160 samples either side cannot
    // overlap and both fit in the 24000 rendered.
    constexpr int spread = 160;   // the write chain's elliptic low-pass rings for a few milliseconds
    const float top = peak (out);
    // This must stop the test on silence: the peak indices would stay at -1 and later be used to
    // read the buffer.
    ASSERT_GT (top, 0.01f);

    // Every sample above -60 dB of the peak sits in one of the two clusters; each cluster holds its tap.
    double energyA = 0, energyB = 0;
    int peakA = -1, peakB = -1;
    float bestA = 0, bestB = 0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const float l = out.getSample (0, i), r = out.getSample (1, i);
        const float m = std::max (std::abs (l), std::abs (r));
        const bool nearA = std::abs (i - tapA) <= spread, nearB = std::abs (i - tapB) <= spread;
        if (m > 1.0e-3f * top)
        {
            ASSERT_TRUE (nearA || nearB) << "energy at sample " << i;
        }
        if (nearA)
        {
            energyA += l * l + r * r;
            if (m > bestA)
            {
                bestA = m;
                peakA = i;
            }
        }
        if (nearB)
        {
            energyB += l * l + r * r;
            if (m > bestB)
            {
                bestB = m;
                peakB = i;
            }
        }
    }
    // The group-delay compensation leaves the peaks a few samples late (its 8.3-sample term adds delay).
    EXPECT_NEAR (peakA, tapA, 10);
    EXPECT_NEAR (peakB, tapB, 10);
    // The two echoes must carry equal energy to within 1 dB, an energy ratio between roughly 0.79
    // and 1.26.
    EXPECT_NEAR (10.0 * std::log10 (energyA / energyB), 0.0, 1.0);

    // Tap A is panned hard left, tap B hard right.
    EXPECT_GT (std::abs (out.getSample (0, peakA)), 10.0f * std::abs (out.getSample (1, peakA)));
    EXPECT_GT (std::abs (out.getSample (1, peakB)), 10.0f * std::abs (out.getSample (0, peakB)));
}

TEST (TwinTap, FullFeedbackStaysBoundedInEveryRouting)
{
    struct Case { int algorithm; bool link; int multiply; bool freeze; float depth; };
    const Case cases[] = {
        { classic, false, 0, false, 0 }, { classic, true, 0, false, 0 }, { parallel, false, 0, false, 1 },
        { reverb, false, 0, false, 0 },  { series, false, 0, false, 0 }, { crissCross, false, 0, false, 0.5f },
        { pingPong, false, 0, false, 0 }, { pingPong, false, 3, false, 1 }, { series, false, 2, true, 0 },
        { reverb, true, 1, false, 1 },
    };
    // Each case gets its own rig, so no parameter or delay content carries over. Feedback, input
    // level and noise are all at full, leaving only the effect's own limiting to hold the output.
    for (const auto& c : cases)
    {
        EffectRig rig (pid::twintap);
        TempoProvider tempo;
        rig.set ("algorithm", (float) c.algorithm);
        rig.set ("link", c.link ? 1.0f : 0.0f);
        rig.set ("multiply", (float) c.multiply);
        rig.set ("freeze", c.freeze ? 1.0f : 0.0f);
        rig.set ("depth", c.depth);
        rig.set ("fbA", 1.0f);
        rig.set ("fbB", 1.0f);
        rig.set ("inLevel", 1.0f);
        rig.set ("lowCut", 0.0f);
        rig.set ("unitA", 0.0f);
        rig.set ("unitB", 0.0f);
        rig.set ("timeA", 0.3f);
        rig.set ("timeB", 0.35f);
        auto fx = rig.make<TwinTapEffect> (tempo);
        const auto out = rig.render (*fx, noise (48000 * 4, 1.0f));
        // The lines hold at most 0.636; two taps panned at up to 1.414 each, with the interpolator's ring.
        EXPECT_LT (peak (out), 2.5f) << "algorithm " << c.algorithm << " x" << (1 << c.multiply);
        // The lower bound keeps a silent effect from passing the upper one. It is not asked of the
        // frozen case, where freeze is on from the first sample.
        if (! c.freeze)
        {
            EXPECT_GT (peak (out), 0.05f) << "algorithm " << c.algorithm;
        }
    }
}

TEST (TwinTap, OutputDoesNotDependOnTheBlockSize)
{
    // The engine reads a segment's taps before writing it while every read lies behind the segment, and goes
    // sample by sample when a tap is shorter; either way one-sample, odd and whole blocks give the same bits.
    struct Case { int algorithm; int multiply; float timeA, timeB, depth; };
    // The time knobs span both paths: 0.66 and 0.72 give about 172 and 339 ms, thousands of
    // samples and far longer than a block, while 0.0 asks for no delay at all.
    const Case cases[] = {
        { pingPong, 0, 0.66f, 0.72f, 0.0f }, { parallel, 0, 0.3f, 0.35f, 1.0f }, { crissCross, 0, 0.05f, 0.0f, 1.0f },
        { classic, 1, 0.02f, 0.4f, 0.5f },   { reverb, 3, 0.2f, 0.25f, 0.8f },
    };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::twintap);
        TempoProvider tempo;
        rig.set ("algorithm", (float) c.algorithm);
        rig.set ("multiply", (float) c.multiply);
        rig.set ("unitA", 0.0f);
        rig.set ("unitB", 0.0f);
        rig.set ("timeA", c.timeA);
        rig.set ("timeB", c.timeB);
        rig.set ("depth", c.depth);
        rig.set ("fbA", 0.8f);
        rig.set ("fbB", 0.8f);
        const auto input = noise (24000, 0.25f);
        // Every render gets a newly made effect, so a difference can only come from how the input
        // is cut. Since 37 does not divide 512 or 24000, the cuts drift against the whole blocks
        // and the last one is partial.
        const auto whole = rig.render (*rig.make<TwinTapEffect> (tempo), input, 512);
        for (int chunk : { 1, 37 })
        {
            const auto cut = rig.render (*rig.make<TwinTapEffect> (tempo), input, chunk);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (cut.getSample (ch, i), whole.getSample (ch, i))
                        << "algorithm " << c.algorithm << " blocks of " << chunk << " channel " << ch << " sample " << i;
        }
    }
}

TEST (TwinTap, ResetIsAFreshStartWithoutAllocating)
{
    EffectRig rig (pid::twintap);
    TempoProvider tempo;
    rig.set ("depth", 1.0f);
    rig.set ("multiply", 1.0f);
    rig.set ("rolloff", 1.0f);
    auto used = rig.make<TwinTapEffect> (tempo);
    auto fresh = rig.make<TwinTapEffect> (tempo);
    const auto burst = noise (24000, 0.5f);
    rig.render (*used, burst);

    // One block in place, with the clock factor and cut filters switching under it.
    juce::AudioBuffer<float> block (2, rig.blockSize());
    // The block is filled and the parameters are changed before the counter starts, so that only
    // process and reset are counted.
    block.copyFrom (0, 0, burst, 0, 0, rig.blockSize());
    block.copyFrom (1, 0, burst, 1, 0, rig.blockSize());
    rig.set ("multiply", 3.0f);
    rig.set ("lowCut", 0.6f);
    {
        ScopedAllocationCounter allocations;
        used->process (block);
        used->reset();
        EXPECT_EQ (allocations.count(), 0u);
    }
    rig.set ("multiply", 1.0f);
    rig.set ("lowCut", 0.3f);
    // This second reset follows the return of the knobs, so it runs under the same settings as the
    // two renders compared below.
    used->reset();

    const auto afterReset = rig.render (*used, burst);
    const auto fromFresh = rig.render (*fresh, burst);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < burst.getNumSamples(); ++i)
            ASSERT_EQ (afterReset.getSample (c, i), fromFresh.getSample (c, i)) << "channel " << c << " sample " << i;

    // The render above has left the effect full of noise again. Exact zero is required, so any
    // residue that reset leaves in the line or filters shows up.
    used->reset();
    EXPECT_EQ (peak (rig.render (*used, silence (48000))), 0.0f);
}

TEST (TwinTap, LineReadsBetweenSamplesByLagrange)
{
    // Both interpolators reproduce a cubic exactly; the ring wraps under the reads.
    TapLine line;
    // The mask works as a modulo only for a power-of-two length, and must be that length minus
    // one. Starting at slot 50, the 61 writes run past slot 63 and on to slot 46.
    line.buffer.assign (64, 0.0f);
    line.mask = 63;
    line.w = 50;
    const auto cubic = [] (double age) { return (float) (0.2 + 0.01 * age - 0.002 * age * age + 0.0001 * age * age * age); };
    for (int k = 60; k >= 0; --k)
        line.write (cubic (k));   // the most recent sample has age 0
    // An eight-point read around x uses ages i - 3 to i + 4, with i the whole part of x, so it
    // cannot serve below age 3. That is why 2.999 and 3.0 are both here. The largest, 52.9,
    // reaches age 56, still inside the 61 samples written.
    for (float x : { 1.0f, 1.25f, 2.5f, 2.999f, 3.0f, 3.7f, 10.5f, 20.125f, 52.9f })
        EXPECT_NEAR (line.read (x), cubic (x), 2.0e-5f) << x;
}

TEST (TwinTap, EightPointWeightsMoveAReadByRoundingOnly)
{
    // The weights, worked out once per fraction, against the distance products taken with each sample in turn:
    // the same polynomial, so on line contents (within +-0.636) the two agree to a few float steps.
    const auto nested = [] (const float* v, float f)
    {
        // v[0] has age i - 3, so the read point lies f + 3 slots along the window and each d is
        // its distance from one sample.
        const float t = f + 3.0f;
        const float d0 = t, d1 = t - 1.0f, d2 = t - 2.0f, d3 = t - 3.0f, d4 = t - 4.0f, d5 = t - 5.0f, d6 = t - 6.0f,
                    d7 = t - 7.0f;
        // l gathers the distances to the samples before the one weighted and r those after it, so
        // its own is left out. At f = 0, l3 is 3 * 2 * 1 = 6 and r3 is 24, giving v[3] a weight of
        // 144 / 144 = 1, while d3 = 0 cancels the others.
        const float l1 = d0, l2 = l1 * d1, l3 = l2 * d2, l4 = l3 * d3, l5 = l4 * d4, l6 = l5 * d5, l7 = l6 * d6;
        const float r6 = d7, r5 = r6 * d6, r4 = r5 * d5, r3 = r4 * d4, r2 = r3 * d3, r1 = r2 * d2, r0 = r1 * d1;
        return v[0] * r0 * (-1.0f / 5040.0f) + v[1] * l1 * r1 * (1.0f / 720.0f) + v[2] * l2 * r2 * (-1.0f / 240.0f)
             + v[3] * l3 * r3 * (1.0f / 144.0f) + v[4] * l4 * r4 * (-1.0f / 144.0f) + v[5] * l5 * r5 * (1.0f / 240.0f)
             + v[6] * l6 * r6 * (-1.0f / 720.0f) + v[7] * l7 * (1.0f / 5040.0f);
    };
    TapLine line;
    line.buffer.assign (256, 0.0f);
    line.mask = 255;
    juce::Random random (17);
    float worst = 0.0f;
    for (int trial = 0; trial < 20000; ++trial)
    {
        // A random write position puts the ring's end inside the eight-sample window in some
        // trials.
        line.w = random.nextInt (256);
        for (auto& s : line.buffer)
            s = 0.636f * (2.0f * random.nextFloat() - 1.0f);
        // Ages run from 3 to about 203, so the oldest sample needed, four further back, stays well
        // inside the 256 held.
        const float x = 3.0f + 200.0f * random.nextFloat();
        const int i = (int) x;
        // Slot w - 1 holds age 0 and v[n] has age i - 3 + n. The mask also wraps negative indices:
        // w = 2, i = 10, n = 0 gives -6, which becomes 250.
        float v[8];
        for (int n = 0; n < 8; ++n)
            v[n] = line.buffer[(size_t) ((line.w - 1 - (i - 3) - n) & line.mask)];
        worst = std::max (worst, std::abs (line.read (x) - nested (v, x - (float) i)));
    }
    EXPECT_LT (worst, 3.0e-7f);   // about four float steps at the clip level
}

TEST (TwinTap, WarpTimelineKeepsItsPrecisionForHours)
{
    // The same ages, once near zero and once after about 100 hours of stamps: the same position is found.
    constexpr int length = 1024, mask = length - 1;
    const auto findAfter = [] (double offset)
    {
        WarpTimeline warp;
        warp.stamps.assign (length, 0.0);
        for (int j = 0; j < length; ++j)
        {
            // The stamp is taken before the total advances. Each step adds between 0 and 0.5, so
            // the pace varies but the stamps never go backwards.
            warp.record (j);
            warp.total += 0.25 + 0.25 * std::sin (j * 0.1);
        }
        // Moving the total and all stamps by one amount keeps their differences, apart from
        // rounding. At 1.7e10 neighbouring doubles are about 2e-6 apart, whereas floats would be
        // 1024 apart.
        const double shift = offset - warp.total;
        warp.total += shift;
        for (auto& s : warp.stamps)
            s += shift;
        return warp.find (300.0f, 0, mask, mask - 4);
    };
    const float near = findAfter (0.0);
    // Agreement alone would also hold if find returned a fixed limit both times, so the position
    // is first shown to lie within a plausible range.
    EXPECT_GT (near, 150.0f);
    EXPECT_LT (near, 300.0f);
    EXPECT_NEAR (findAfter (1.7e10), near, 1.0e-4f);
}
