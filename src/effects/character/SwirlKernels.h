#pragma once

// The swirl's per-sample work as process runs it: the phaser core with its four all-pass chains in the lanes of
// one register, the analog stage in sweeps over stretches of samples. Included by SwirlEffect.cpp alone, whose
// kernels (dsp/Kernels.h) inline all of it; SwirlReference.cpp is the plain form it is held to.

#include "dsp/DcBlocker.h"
#include "dsp/FastMath.h"
#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "effects/character/SwirlCompressor.h"
#include "effects/character/SwirlEffect.h"

#include <algorithm>
#include <cstring>

#if LUMVARA_KERNEL_TARGETS
    #include <immintrin.h>
#endif

namespace lumvar::swirlkernels
{
using Lanes = FloatLanes4;

forcedinline Lanes loadLanes (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

using AnalogSettings = SwirlModel::AnalogSettings;

// The curve at gain times x for count samples, as one sample of it reads: within one point p = (g x / 16 + 1/2) 1024,
// NaN to the bottom end, never to an index.
forcedinline float shapedSample (float gain, float x, const AnalogSettings& k) noexcept
{
    float p = (gain * x / 16.0f + 0.5f) * 1024.0f;
    p = p > 0.0f ? (p < 1024.0f ? p : 1024.0f) : 0.0f;
    const int i = std::min ((int) p, swirlShaperPoints - 2);
    const float t = p - (float) i;
    const float below = k.curve[i], next = k.curve[i + 1];
    return (below + (next - below) * t) * k.makeUp;
}

#if LUMVARA_KERNEL_TARGETS
// shapedSample eight samples at a time, the curve's points fetched by gathers (which GCC's default tuning never
// emits), with shapedSample's floats: the one fused step multiplies by 1/16, which is exact.
LUMVARA_TARGET_AVX2 inline void shapeGathered (const float* gain, const float* x, float* out, int count,
                                        const AnalogSettings& k) noexcept
{
    const __m256 sixteenth = _mm256_set1_ps (1.0f / 16.0f), half = _mm256_set1_ps (0.5f);
    const __m256 points = _mm256_set1_ps (1024.0f), zero = _mm256_setzero_ps(), makeUp = _mm256_set1_ps (k.makeUp);
    const __m256i last = _mm256_set1_epi32 (swirlShaperPoints - 2);
    int j = 0;
    for (; j + 8 <= count; j += 8)
    {
        const __m256 gx = _mm256_mul_ps (_mm256_loadu_ps (gain + j), _mm256_loadu_ps (x + j));
        __m256 p = _mm256_mul_ps (_mm256_fmadd_ps (gx, sixteenth, half), points);
        // max takes its second operand where p is NaN, as the scalar select does.
        p = _mm256_min_ps (_mm256_max_ps (p, zero), points);
        const __m256i i = _mm256_min_epi32 (_mm256_cvttps_epi32 (p), last);
        const __m256 t = _mm256_sub_ps (p, _mm256_cvtepi32_ps (i));
        const __m256 below = _mm256_i32gather_ps (k.curve, i, 4), next = _mm256_i32gather_ps (k.curve + 1, i, 4);
        const __m256 lerp = _mm256_add_ps (below, _mm256_mul_ps (_mm256_sub_ps (next, below), t));
        _mm256_storeu_ps (out + j, _mm256_mul_ps (lerp, makeUp));
    }
    for (; j < count; ++j)
        out[j] = shapedSample (gain[j], x[j], k);
}
#endif

// The analog stage's envelope follower, both channels side by side in the lanes of one register: left, right, left,
// right. Its steps are the one serial part of the compressor.
struct EnvelopeFollower
{
    explicit EnvelopeFollower (const SwirlEffect::AnalogState& a, const AnalogSettings& k) noexcept
        : e { a.envelope[0], a.envelope[1], a.envelope[0], a.envelope[1] },
          // The steps' weights are picked ready-made, which keeps their subtraction off the envelope's loop.
          attack (Lanes {} + (1.0f - k.attack)),
          release (Lanes {} + (1.0f - k.release))
    {
    }
    forcedinline void operator() (float left, float right, float& envelopeLeft, float& envelopeRight) noexcept
    {
        const Lanes in { left, right, left, right };
        const Lanes level = in < 0.0f ? -in : in;
        const Lanes weight = level > e ? attack : release;
        e += (level - e) * weight;
        envelopeLeft = e[0];
        envelopeRight = e[1];
    }
    void storeInto (SwirlEffect::AnalogState& a) const noexcept
    {
        a.envelope[0] = e[0];
        a.envelope[1] = e[1];
    }
    Lanes e;
    const Lanes attack, release;
};

// The envelopes of count samples of both channels into envelope.
template <int capacity>
forcedinline void analogEnvelopes (SwirlEffect::AnalogState& a, const float (&x)[2][capacity],
                                   float (&envelope)[2][capacity], int count, const AnalogSettings& k) noexcept
{
    EnvelopeFollower follower (a, k);
    for (int j = 0; j < count; ++j)
        follower (x[0][j], x[1][j], envelope[0][j], envelope[1][j]);
    follower.storeInto (a);
}

// The analog stage after its envelopes and before its DC blocker on `count` samples of both channels in place, in
// two sweeps, each independent per sample and so many samples to a register: the gains from the envelopes (given
// in gain, overwritten) and the shaper curve.
template <int capacity>
forcedinline void analogCurve (float (&gain)[2][capacity], float (&x)[2][capacity], int count,
                               const AnalogSettings& k) noexcept
{
    // The gentler styles' knees mostly lie above the level, where every gain is 1. An int flag, which the loop
    // sums in vector lanes where a bool's would go sample by sample.
    int loud = 0;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < count; ++j)
            loud |= (int) ! (gain[c][j] < k.quietEnvelope);
    if (loud)
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < count; ++j)
                gain[c][j] = swirlCompressorGain (gain[c][j], k);
    else
        for (int c = 0; c < 2; ++c)
            std::fill (gain[c], gain[c] + count, 1.0f);

#if LUMVARA_KERNEL_TARGETS
    if (activeKernel() != Kernel::baseline)
    {
        for (int c = 0; c < 2; ++c)
            shapeGathered (gain[c], x[c], x[c], count, k);
        return;
    }
#endif
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < count; ++j)
            x[c][j] = shapedSample (gain[c][j], x[c][j], k);
}

// The analog stage's DC blocker, both channels in the lanes of one register (left, right, left, right).
struct StereoDcBlocker
{
    explicit StereoDcBlocker (const SwirlEffect::AnalogState& a, const AnalogSettings& k) noexcept : dc (k.dc)
    {
        blocker.in = Lanes { a.lastShaped[0], a.lastShaped[1], a.lastShaped[0], a.lastShaped[1] };
        blocker.out = Lanes { a.lastOut[0], a.lastOut[1], a.lastOut[0], a.lastOut[1] };
    }
    forcedinline void operator() (float* lr) noexcept
    {
        const Lanes y = blocker.process (Lanes { lr[0], lr[1], lr[0], lr[1] }, dc);
        lr[0] = y[0];
        lr[1] = y[1];
    }
    void storeInto (SwirlEffect::AnalogState& a) const noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            a.lastShaped[c] = blocker.in[c];
            a.lastOut[c] = blocker.out[c];
        }
    }
    float dc;
    DcBlockerOf<Lanes> blocker;
};

// The whole analog stage on `count` samples of both channels in place.
template <int capacity>
forcedinline void analogStage (SwirlEffect::AnalogState& a, float (&x)[2][capacity], int count,
                               const AnalogSettings& k) noexcept
{
    float gain[2][capacity];
    analogEnvelopes (a, x, gain, count, k);
    analogCurve (gain, x, count, k);
    StereoDcBlocker blocker (a, k);
    for (int j = 0; j < count; ++j)
    {
        float lr[2] = { x[0][j], x[1][j] };
        blocker (lr);
        x[0][j] = lr[0];
        x[1][j] = lr[1];
    }
    blocker.storeInto (a);
}

// The ramp's next count values, as getNextValue gives them one by one.
template <typename Ramp>
forcedinline void rampInto (Ramp& ramp, float* out, int count) noexcept
{
    if (! ramp.isSmoothing())
    {
        std::fill (out, out + count, ramp.getTargetValue());
        return;
    }
    for (int j = 0; j < count; ++j)
        out[j] = ramp.getNextValue();
}

// runPasses<2> with the four all-pass chains (chain one and two of each channel) in the lanes of one register.
// Where one chain is longer than the other, the shorter one's lanes run on through stage slots it never reads.
//
// The stages go in blocks of eight, the rest of a chain in one shorter block. Stage j of a block gives y_j = a^j v + c_j, where c_j = a c_(j-1) + s_j
// gathers the block's memories s_j from the last sample and waits for nothing of this one; so the chain's value
// passes one product and one sum per block. The sums c_j go by pairs (c_4 = a^2 c_2 + a s_3 + s_4 and so on), which
// shortens the way from one sample's memories to the next sample's block output, a loop of its own. The loop's estimate of chain two is folded the same way, four memories a block.
// Against the stage-by-stage form of phaserPass the results move by float rounding only (the Swirl tests bound
// it); every instruction-set build gives the same floats.
// The eight-lane helpers are inlined into the kernels; the note on their ABI in the default build says nothing here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes8 = FloatLanes8;

template <int width>
struct LanesOf;
template <>
struct LanesOf<4>
{
    using type = Lanes;
};
template <>
struct LanesOf<8>
{
    using type = Lanes8;
};

// The carried one-value memories of a pass: lanes 0 and 1 left and right, 2 and 3 repeating them; at width 8 the
// upper four lanes hold a second pass the same way.
template <int width>
struct PassCarry
{
    using V = typename LanesOf<width>::type;
    V delayed {}, highPass {}, lastFeedback {};
};

// StereoPass with `width` lanes (4: one pass; 8: two passes, one in each half) over stage rows of `stride` floats.
template <int width, int stride>
struct StereoPassOf
{
    using V = typename LanesOf<width>::type;
    using Carry = PassCarry<width>;

    // What stays fixed between control updates, worked out once for the samples they cover. At width 8 the upper
    // half takes the second pass's weights.
    forcedinline StereoPassOf (const SwirlEffect::PhaserCoefficients* k, const SwirlEffect::SecondChain& chain,
                               const PhaserStyle& r, const float* fb, bool secondPass) noexcept
        : nB (juce::jlimit (0, 24, chain.stages)),
          nA (juce::jlimit (0, 24, r.n)),
          highPass (r.hp > 0.0f),
          delayed (chain.delayed),
          solved (! chain.delayed && nB > 0)
    {
        const float aOf[4] = { k[0].aA, k[1].aA, k[0].aB, k[1].aB };
        a = spread (aOf);
        a2 = a * a;
        a3 = a2 * a;
        a4 = a2 * a2;
        a5 = a4 * a;
        a6 = a4 * a2;
        a7 = a4 * a3;
        a8 = a4 * a4;
        const V powers[8] = { a, a2, a3, a4, a5, a6, a7, a8 };
        std::copy (std::begin (powers), std::end (powers), power);
        const bool upperSecond = width == 8 || secondPass;
        for (int i = 0; i < width; ++i)
        {
            const bool second = i < 4 ? secondPass : upperSecond;
            mixG[i] = second ? r.mix2G : r.mixG;
            mixX[i] = second ? r.mix2X : r.mixX;
            mixH[i] = second ? r.mix2H : r.mixH;
        }
        const float f[2] = { fb[0] * r.fbScale, fb[1] * r.fbScale };
        const float bHP[2] = { k[0].bHP, k[1].bHP }, cHP[2] = { k[0].cHP, k[1].cHP };
        bHPs = pair (bHP);
        cHPs = pair (cHP);
        fs = pair (f);
        if (solved)
        {
            // Chain two's gain aB^nB, as the estimate's powers build it; it waits for no sample.
            V gain = V {} + 1.0f;
            int m = 0;
            for (; m + 3 < nB; m += 4)
                gain = a4 * gain;
            for (; m < nB; ++m)
                gain = a * gain;
            V e = upperPair (gain);
            if (highPass)
                e = bHPs * e;
            // The divisor waits for nothing of the sample; its reciprocal keeps the division off the loop's path.
            reciprocals = 1.0f / (1.0f - fs * e);
        }
        common = std::min (nA, nB);
        end = std::max (nA, nB);
    }

    // One sample: x holds left and right (and at width 8 then the second pass's left and right), in place.
    forcedinline void operator() (float* rows, Carry& q, float* x) const noexcept
    {
        // The per-channel steps run on lanes 0 and 1 (the next two repeat them), so that both channels take the
        // very same instructions and a mono buffer's result is the left channel's bit for bit.
        const V xs = pairs (x);
        V g;
        if (solved)
        {
            // Chain two's memories weighted by the powers of aB that carry them to its output.
            V sum {};
            int m = 0;
            for (; m + 3 < nB; m += 4)
            {
                const V s1 = load (rows, m), s2 = load (rows, m + 1);
                const V s3 = load (rows, m + 2), s4 = load (rows, m + 3);
                sum = a4 * sum + ((a3 * s1 + a2 * s2) + (a * s3 + s4));
            }
            for (; m < nB; ++m)
                sum = a * sum + load (rows, m);
            V s = upperPair (sum);
            if (highPass)
                s = bHPs * s + q.highPass;
            g = (xs + fs * s) * reciprocals;
        }
        else
        {
            V s = delayed ? q.lastFeedback : q.delayed;
            if (! delayed && highPass)
                s = bHPs * s + q.highPass;
            g = xs + fs * s;
        }

        // The longer chain runs in blocks from stage 0 and the shorter one's output is taken from inside its
        // block, which keeps the loop's path to one product and sum per block of the longer chain.
        V lanes = g, shared = g;
        run (rows, end, lanes, shared);
        close (q, xs, g, lanes, shared, x);
    }

    // After the chains: the delayed output, the feedback path and the pass's output.
    forcedinline void close (Carry& q, V xs, V g, V lanes, V shared, float* x) const noexcept
    {
        const V one = nA > common ? lanes : shared;
        const V two = nB > common ? lanes : shared;
        const V h = q.delayed;
        q.delayed = lowerPair (one);
        V w = nB == 0 ? h : upperPair (two);
        if (highPass)
        {
            const V y = bHPs * w + q.highPass;
            q.highPass = -bHPs * w - cHPs * y;
            w = y;
        }
        q.lastFeedback = w;
        unpairs (g * mixG + xs * mixX + h * mixH, x);
    }

    // A long chain of a single pass (without chain two solved in the sample) runs as two halves side by side in
    // the lanes of a 256-bit register: row j holds stage j and stage `halves() + j`. Stage i of a half gives
    // y_i = a^(i+1) v + c_i, c_i the memories' sum as in block; the lower half's v is the chain's input, and the
    // upper half's the lower half's output, which one product and sum gives from the same sums. 0: no halves.
    int halves() const noexcept { return half; }

    // Sets the pass up to run as halves where its chain is long enough; halves() tells whether it does.
    forcedinline void halve() noexcept
    {
        static_assert (width == 4 && stride == 8);
        if (solved || end < 10)
            return;
        half = (end + 1) / 2;
        aBoth = join (a, a);
        a2Both = aBoth * aBoth;
        Lanes8 p = aBoth;
        for (int j = 0; j < half; ++j)
        {
            powersBoth[j] = p;
            p = p * aBoth;
        }
    }

    using HalfRows = Lanes8[12];
    void gather (const float* rows, HalfRows& out) const noexcept
    {
        for (int j = 0; j < half; ++j)
        {
            float both[8] {};
            std::memcpy (both, rows + j * stride, 4 * sizeof (float));
            if (half + j < end)
                std::memcpy (both + 4, rows + (half + j) * stride, 4 * sizeof (float));
            std::memcpy (&out[j], both, sizeof both);
        }
    }
    void scatter (const HalfRows& in, float* rows) const noexcept
    {
        for (int j = 0; j < half; ++j)
        {
            float both[8];
            std::memcpy (both, &in[j], sizeof both);
            std::memcpy (rows + j * stride, both, 4 * sizeof (float));
            if (half + j < end)
                std::memcpy (rows + (half + j) * stride, both + 4, 4 * sizeof (float));
        }
    }

    // operator() on halved rows, halves() == h.
    template <int h>
    forcedinline void halvesStep (HalfRows& r, Carry& q, float* x) const noexcept
    {
        const V xs = pairs (x);
        V s = delayed ? q.lastFeedback : q.delayed;
        if (! delayed && highPass)
            s = bHPs * s + q.highPass;
        const V g = xs + fs * s;

        // The sums of both halves in fours: each four's own by pairs, then the four before's last one carried in,
        // which keeps the longest of them to four products and sums.
        Lanes8 c[h];
        for (int g4 = 0; g4 < h; g4 += 4)
        {
            Lanes8 m[4];
            m[0] = r[g4];
            if (g4 + 1 < h)
                m[1] = aBoth * r[g4] + r[g4 + 1];
            if (g4 + 2 < h)
                m[2] = aBoth * m[1] + r[g4 + 2];
            if (g4 + 3 < h)
                m[3] = a2Both * m[1] + (aBoth * r[g4 + 2] + r[g4 + 3]);
            for (int k = 0; k < 4 && g4 + k < h; ++k)
                c[g4 + k] = g4 == 0 ? m[k] : powersBoth[k] * c[g4 - 1] + m[k];
        }
        const V middle = lowerHalf (powersBoth[h - 1]) * g + lowerHalf (c[h - 1]);
        const Lanes8 v = join (g, middle);
        Lanes8 y[h];
        for (int j = 0; j < h; ++j)
            y[j] = powersBoth[j] * v + c[j];
        r[0] = v - aBoth * y[0];
        for (int j = 1; j < h; ++j)
            r[j] = y[j - 1] - aBoth * y[j];
        const V lanes = stageOutput (y, end - 1);
        const V shared = common > 0 ? stageOutput (y, common - 1) : g;
        close (q, xs, g, lanes, shared, x);
    }

    // Stage m's output from a halved pass's y; switches keep y in registers.
    template <int h>
    static forcedinline V stageOutput (const Lanes8 (&y)[h], int m) noexcept
    {
        return m < h ? lowerHalf (pick (y, m)) : upperHalf (pick (y, m - h));
    }
    template <int h>
    static forcedinline Lanes8 pick (const Lanes8 (&y)[h], int k) noexcept
    {
        static_assert (h >= 5 && h <= 12);
        switch (k)
        {
            case 0: return y[0];
            case 1: return y[1];
            case 2: return y[2];
            case 3: return y[3];
            case 4: return y[4];
            case 5: if constexpr (h > 5) return y[5]; break;
            case 6: if constexpr (h > 6) return y[6]; break;
            case 7: if constexpr (h > 7) return y[7]; break;
            case 8: if constexpr (h > 8) return y[8]; break;
            case 9: if constexpr (h > 9) return y[9]; break;
            case 10: if constexpr (h > 10) return y[10]; break;
            default: break;
        }
        return y[h - 1];
    }

    static forcedinline Lanes lowerHalf (Lanes8 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
    static forcedinline Lanes upperHalf (Lanes8 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
    static forcedinline Lanes8 join (Lanes low, Lanes high) noexcept
    {
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }

    // Stages 0 .. to - 1 on the value in lanes; shared takes the value after the first `common` stages.
    forcedinline void run (float* rows, int to, V& lanes, V& shared) const noexcept
    {
        int m = 0;
        for (; m + 7 < to; m += 8)
            block8 (rows, m, lanes, shared);
        // The rest in one block: the value then passes one product and sum per stretch of up to eight.
        switch (to - m)
        {
            case 7: block<7> (rows, m, lanes, shared); break;
            case 6: block<6> (rows, m, lanes, shared); break;
            case 5: block<5> (rows, m, lanes, shared); break;
            case 4: block<4> (rows, m, lanes, shared); break;
            case 3: block<3> (rows, m, lanes, shared); break;
            case 2: block<2> (rows, m, lanes, shared); break;
            case 1: block<1> (rows, m, lanes, shared); break;
            default: break;
        }
    }

    // shared = y[common - m - 1] where the shorter chain ends inside the block of stages m .. m + n - 1 (or at its
    // end); off the loop's path. A switch rather than an index: y stays in registers instead of going through the
    // stack every sample.
    template <int n>
    forcedinline void capture (int m, const V (&y)[n], V& shared) const noexcept
    {
        switch (common - m - 1)
        {
            case 0: shared = y[0]; break;
            case 1: if constexpr (n > 1) shared = y[1]; break;
            case 2: if constexpr (n > 2) shared = y[2]; break;
            case 3: if constexpr (n > 3) shared = y[3]; break;
            case 4: if constexpr (n > 4) shared = y[4]; break;
            case 5: if constexpr (n > 5) shared = y[5]; break;
            case 6: if constexpr (n > 6) shared = y[6]; break;
            case 7: if constexpr (n > 7) shared = y[7]; break;
            default: break;
        }
    }

    static forcedinline V load (const float* rows, int m) noexcept
    {
        V v;
        std::memcpy (&v, rows + m * stride, sizeof v);
        return v;
    }

    static forcedinline void store (float* rows, int m, V value) noexcept
    {
        std::memcpy (rows + m * stride, &value, sizeof value);
    }

    // Stages m .. m + n - 1 on the value in lanes.
    template <int n>
    forcedinline void block (float* rows, int m, V& lanes, V& shared) const noexcept
    {
        V sj[n], c[n];
        for (int j = 0; j < n; ++j)
            sj[j] = load (rows, m + j);
        c[0] = sj[0];
        for (int j = 1; j < n; ++j)
            c[j] = (j & 1) != 0 && j > 1 ? power[1] * c[j - 2] + (a * sj[j - 1] + sj[j]) : a * c[j - 1] + sj[j];
        V y[n];
        for (int j = 0; j < n; ++j)
            y[j] = power[j] * lanes + c[j];
        store (rows, m, lanes - a * y[0]);
        for (int j = 1; j < n; ++j)
            store (rows, m + j, y[j - 1] - a * y[j]);
        capture (m, y, shared);
        lanes = y[n - 1];
    }

    // Eight stages, their sums by pairs and then by fours.
    forcedinline void block8 (float* rows, int m, V& lanes, V& shared) const noexcept
    {
        V sj[8];
        for (int j = 0; j < 8; ++j)
            sj[j] = load (rows, m + j);
        const V t34 = a * sj[2] + sj[3], t56 = a * sj[4] + sj[5], t78 = a * sj[6] + sj[7];
        const V c2 = a * sj[0] + sj[1], c3 = a * c2 + sj[2], c4 = a2 * c2 + t34, c5 = a * c4 + sj[4];
        const V c6 = a2 * c4 + t56, c7 = a * c6 + sj[6], c8 = a4 * c4 + (a2 * t56 + t78);
        const V y[8] = { a * lanes + sj[0], a2 * lanes + c2, a3 * lanes + c3, a4 * lanes + c4,
                         a5 * lanes + c5, a6 * lanes + c6, a7 * lanes + c7, a8 * lanes + c8 };
        store (rows, m, lanes - a * y[0]);
        for (int j = 1; j < 8; ++j)
            store (rows, m + j, y[j - 1] - a * y[j]);
        capture (m, y, shared);
        lanes = y[7];
    }

    // Four values repeated to every group of four lanes.
    static forcedinline V spread (const float* v) noexcept
    {
        V out;
        for (int i = 0; i < width; ++i)
            out[i] = v[i % 4];
        return out;
    }
    static forcedinline V pair (const float* v) noexcept
    {
        const float four[4] = { v[0], v[1], v[0], v[1] };
        return spread (four);
    }
    // x's pairs, one to each group of four lanes.
    static forcedinline V pairs (const float* x) noexcept
    {
        if constexpr (width == 8)
            return V { x[0], x[1], x[0], x[1], x[2], x[3], x[2], x[3] };
        else
            return V { x[0], x[1], x[0], x[1] };
    }
    static forcedinline void unpairs (V v, float* out) noexcept
    {
        out[0] = v[0];
        out[1] = v[1];
        if constexpr (width == 8)
        {
            out[2] = v[4];
            out[3] = v[5];
        }
    }
    static forcedinline V lowerPair (V v) noexcept
    {
        if constexpr (width == 8)
            return V { v[0], v[1], v[0], v[1], v[4], v[5], v[4], v[5] };
        else
            return V { v[0], v[1], v[0], v[1] };
    }
    static forcedinline V upperPair (V v) noexcept
    {
        if constexpr (width == 8)
            return V { v[2], v[3], v[2], v[3], v[6], v[7], v[6], v[7] };
        else
            return V { v[2], v[3], v[2], v[3] };
    }

    int nB, nA, common = 0, end = 0;
    bool highPass, delayed, solved;
    V a {}, a2 {}, a3 {}, a4 {}, a5 {}, a6 {}, a7 {}, a8 {};
    V power[8] {};   // a .. a8
    V mixG {}, mixX {}, mixH {};
    V bHPs {}, cHPs {}, fs {}, reciprocals = V {} + 1.0f;
    // A halved pass's rows per half, a in both halves, a^2, and a^(j+1) in both; set, and read, only where half
    // is above 0, so that the other passes' set-up at every control update stays as short as it was.
    int half = 0;
    Lanes8 aBoth, a2Both;
    Lanes8 powersBoth[12];
};

// One pass over the stage rows of a StereoPassState.
struct StereoPass : StereoPassOf<4, 4>
{
    using StereoPassOf<4, 4>::StereoPassOf;
    using StereoPassOf<4, 4>::operator();

    static Carry carryOf (const SwirlEffect::StereoPassState& p) noexcept
    {
        return { pair (p.delayed), pair (p.highPass), pair (p.lastFeedback) };
    }
    static void storeCarry (const Carry& q, SwirlEffect::StereoPassState& p) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            p.delayed[c] = q.delayed[c];
            p.highPass[c] = q.highPass[c];
            p.lastFeedback[c] = q.lastFeedback[c];
        }
    }
    forcedinline void operator() (SwirlEffect::StereoPassState& p, Carry& q, float* x) const noexcept
    {
        (*this) (&p.stages[0][0], q, x);
    }
    forcedinline void operator() (SwirlEffect::StereoPassState& p, float* x) const noexcept
    {
        Carry q = carryOf (p);
        (*this) (p, q, x);
        storeCarry (q, p);
    }
};

forcedinline PassCarry<4> lowerCarry (const PassCarry<8>& q) noexcept
{
    const auto low = [] (Lanes8 v) { return Lanes { v[0], v[1], v[2], v[3] }; };
    return { low (q.delayed), low (q.highPass), low (q.lastFeedback) };
}

forcedinline PassCarry<4> upperCarry (const PassCarry<8>& q) noexcept
{
    const auto high = [] (Lanes8 v) { return Lanes { v[4], v[5], v[6], v[7] }; };
    return { high (q.delayed), high (q.highPass), high (q.lastFeedback) };
}

forcedinline PassCarry<8> joinCarry (const PassCarry<4>& lower, const PassCarry<4>& upper) noexcept
{
    PassCarry<8> q;
    for (int i = 0; i < 4; ++i)
    {
        q.delayed[i] = lower.delayed[i];
        q.delayed[4 + i] = upper.delayed[i];
        q.highPass[i] = lower.highPass[i];
        q.highPass[4 + i] = upper.highPass[i];
        q.lastFeedback[i] = lower.lastFeedback[i];
        q.lastFeedback[4 + i] = upper.lastFeedback[i];
    }
    return q;
}

// The memories of both passes (width 8) or of pass one alone (width 4).
template <int width>
PassCarry<width> carryOf (const SwirlEffect::PassRows& p) noexcept
{
    PassCarry<width> q;
    std::memcpy (&q.delayed, p.delayed, sizeof q.delayed);
    std::memcpy (&q.highPass, p.highPass, sizeof q.highPass);
    std::memcpy (&q.lastFeedback, p.lastFeedback, sizeof q.lastFeedback);
    return q;
}

template <int width>
void storeCarry (const PassCarry<width>& q, SwirlEffect::PassRows& p) noexcept
{
    std::memcpy (p.delayed, &q.delayed, sizeof q.delayed);
    std::memcpy (p.highPass, &q.highPass, sizeof q.highPass);
    std::memcpy (p.lastFeedback, &q.lastFeedback, sizeof q.lastFeedback);
}

#pragma GCC diagnostic pop

// StereoPass for one sample: runPasses<2> with the four all-pass chains (chain one and two of each channel) in the
// lanes of one register.
forcedinline void runStereoPass (SwirlEffect::StereoPassState& p, const SwirlEffect::PhaserCoefficients* k,
                                 const SwirlEffect::SecondChain& chain, const PhaserStyle& r, float* x,
                                 const float* fb, bool secondPass) noexcept
{
    StereoPass (k, chain, r, fb, secondPass) (p, x);
}
} // namespace lumvar::swirlkernels
