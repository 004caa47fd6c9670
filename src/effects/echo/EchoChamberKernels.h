#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/FastMath.h"
#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "dsp/SectionLanes.h"
#include "effects/echo/EchoChamberDesign.h"
#include "effects/echo/EchoStyles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

// Wide vectors pass only between inlined functions, so the note that their calling convention depends on the
// instruction set does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The echo chamber's kernels: its sections run as lanes, the diffusers and the saturation stage over whole chunks.
namespace lumvar::echochamber
{
/**
    Up to n of the additions phase += step at once, for 0 <= phase < 1 and step > 0, stopping before a sum could
    leave phase's binade (so before it reaches 1); returns how many it made. Within a binade every sum rounds the
    step to the same multiple of the binade's ulp (unless the step lies halfway between two, where ties to even
    alternate: then it makes none), so the sums one at a time give phase + k times that multiple exactly.
*/
inline int advancePhase (double& phase, double step, int n) noexcept
{
    if (n <= 0 || ! (step > 0.0) || ! (phase >= 0x1p-900) || ! (phase < 1.0))
        return 0;
    int e = 0;
    std::frexp (phase, &e);   // phase in [2^(e-1), 2^e)
    const double top = std::ldexp (1.0, e), ulp = std::ldexp (1.0, e - 53);
    const double next = phase + step;
    if (! (next < top))
        return 0;
    const double moved = next - phase, rest = step - moved;   // both exact
    if (2.0 * std::abs (rest) == ulp)
        return 0;
    if (moved == 0.0)
        return n;
    // Sums stay below top while the one before stays at or below top - ulp - moved.
    const double room = (top - ulp) - phase;
    auto k = (std::int64_t) std::floor (room / moved);
    while (k > 0 && phase + (double) k * moved > top - ulp)
        --k;
    while (k < n && phase + (double) (k + 1) * moved <= top - ulp)
        ++k;
    k = std::min<std::int64_t> (k, n);
    phase += (double) k * moved;
    return (int) k;
}

/** A two-channel section that passes its input straight through while it is a drained identity. */
using Section = BypassingSectionBank<float, 2>;

/** Sections run in order on four signals at once (two channels, two loops), each lane its own chain. */
using LaneChain = SectionLaneChain<Section, 4, 16>;

/** Four Schroeder allpasses in series per channel; the lengths move only the wrap points of fixed buffers. */
struct Diffuser
{
    static constexpr int stillCapacity = 1024;

    std::vector<float> buffers[2][4];
    int index[2][4] {};

    void prepare (int capacity)
    {
        for (auto& channel : buffers)
            for (auto& b : channel)
                b.assign ((size_t) capacity, 0.0f);
        clear();
    }

    void clear() noexcept
    {
        for (auto& channel : buffers)
            for (auto& b : channel)
                std::fill (b.begin(), b.end(), 0.0f);
        for (auto& channel : index)
            std::fill (std::begin (channel), std::end (channel), 0);
    }

    /** The allpasses over x[0..n) with coefficient d[i] at sample i. */
    __attribute__ ((always_inline)) void processBlock (float* x, int n, int ch, const int* lengths, const float* d) noexcept
    {
        int len[4];
        bool single = true;
        for (int k = 0; k < 4; ++k)
        {
            len[k] = std::min (std::max (lengths[k], 1), (int) buffers[ch][k].size());
            if (index[ch][k] >= len[k])
                index[ch][k] = 0;
            single = single && len[k] == 1;
        }
        int moving = 0;
        for (int j = 0; j < n; ++j)
            moving |= d[j] != 0.0f;
        const bool still = moving == 0;

        if (still && len[0] + len[1] + len[2] + len[3] + n <= stillCapacity)
        {
            // The four delays as one: the stored samples of the last stage first, then those of the stages before
            // it, then the input; the output is the front of that, each stage keeps the last of its own input.
            float z[stillCapacity];
            int at = 0;
            for (int k = 3; k >= 0; --k)
            {
                const float* data = buffers[ch][k].data();
                at = (int) (std::copy (data, data + index[ch][k], std::copy (data + index[ch][k], data + len[k], z + at)) - z);
            }
            std::copy (x, x + n, z + at);
            for (int k = 0; k < 4; ++k)
            {
                float* data = buffers[ch][k].data();
                const int l = len[k], i = (index[ch][k] + n) % l;
                const float* kept = z + at + n - l;   // the last l samples of this stage's input
                std::copy (kept, kept + l - i, data + i);
                std::copy (kept + l - i, kept + l, data);
                index[ch][k] = i;
                at -= l;
            }
            std::copy (z, z + n, x);
            return;
        }
        if (still)   // coefficient 0: each allpass is a plain delay of its length (the same values, a zero's sign aside)
        {
            for (int k = 0; k < 4; ++k)
            {
                float* data = buffers[ch][k].data();
                const int l = len[k];
                int i = index[ch][k];
                float last[256];
                if (l >= n || l > (int) std::size (last))
                    for (int j = 0; j < n;)
                    {
                        const int run = std::min (n - j, l - i);
                        std::swap_ranges (x + j, x + j + run, data + i);
                        j += run, i += run;
                        if (i >= l)
                            i = 0;
                    }
                else
                {
                    // The last l inputs become the stored samples; the rest move l places on.
                    std::copy (x + n - l, x + n, last);
                    std::copy_backward (x, x + n - l, x + n);
                    for (int j = 0; j < l; ++j)
                        x[j] = data[(i + j) % l];
                    for (int j = 0; j < l; ++j)
                        data[(i + n - l + j) % l] = last[j];
                    i = (i + n) % l;
                }
                index[ch][k] = i;
            }
            return;
        }

        if (single)   // the smallest size: the stored samples stay in registers, the four stages overlapping
        {
            float y[4];
            for (int k = 0; k < 4; ++k)
                y[k] = buffers[ch][k][0];
            for (int j = 0; j < n; ++j)
            {
                float in = x[j];
                for (int k = 0; k < 4; ++k)
                {
                    const float v = in + d[j] * y[k];
                    in = y[k] - d[j] * v;
                    y[k] = v;
                }
                x[j] = in;
            }
            for (int k = 0; k < 4; ++k)
                buffers[ch][k][0] = y[k], index[ch][k] = 0;
            return;
        }

        for (int k = 0; k < 4; ++k)
        {
            float* const data = buffers[ch][k].data();
            int i = index[ch][k];
            for (int j = 0; j < n;)
            {
                // Within a run no slot is read after it is written, so the samples are independent.
                const int run = std::min (n - j, len[k] - i);
                float* __restrict xs = x + j;
                float* __restrict ds = data + i;
                const float* __restrict cs = d + j;
                for (int q = 0; q < run; ++q)
                {
                    const float y = ds[q];
                    const float v = xs[q] + cs[q] * y;
                    ds[q] = v;
                    xs[q] = y - cs[q] * v;
                }
                j += run, i += run;
                if (i >= len[k])
                    i = 0;
            }
            index[ch][k] = i;
        }
    }
};

/** A saturation curve as one block uses it. */
struct SatShape
{
    bool envelope = false;
    float ceiling = 1.0f;      // linear
    float knee = 1.0f;
    float inverseKnee = 1.0f;
    float asymmetry = 0.0f;
    bool asymmetric = false;
    float linearBelow = 0.0f;  // magnitudes below this pass exactly unchanged
    // (1 + q)^(-1 / knee) as 1 + terms[0] q + .. + terms[4] q^5, its binomial series, for q below seriesBelow
    float terms[5] {};
    float seriesBelow = 0.0f;

    static SatShape from (const SatCurve& c, float clipDb) noexcept
    {
        SatShape s;
        s.envelope = c.mode == 1;
        const float db = c.ceilingDb + clipDb;
        s.ceiling = db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
        s.knee = c.knee;
        s.inverseKnee = 1.0f / c.knee;
        s.asymmetry = c.asymmetry;
        s.asymmetric = std::abs (c.asymmetry) > 0.001f;
        // Below it (|x| / ceiling)^knee < 2^-25, so 1 + that rounds to 1 and the curve returns x itself.
        s.linearBelow = s.ceiling * 0.5f * std::exp2 (-24.0f / c.knee);
        // For q <= 1 / 8 (and knees above 1 / 15) the terms alternate and shrink, so the sum misses by less than
        // the first term left out, |a6| q^6: seriesBelow keeps that under 2^-25, below float resolution.
        double a = 1.0;
        for (int n = 1; n <= 5; ++n)
            s.terms[n - 1] = (float) (a *= -(1.0 / c.knee + n - 1) / n);
        const double next = std::abs (a * (1.0 / c.knee + 5) / 6);
        s.seriesBelow = (float) std::min (0.125, std::pow (std::exp2 (-25.0) / next, 1.0 / 6.0));
        return s;
    }

    /** x / (1 + (|x| / ceiling)^knee)^(1 / knee), in a form that cannot overflow for loud x or steep knees. */
    float curve (float x) const noexcept
    {
        const float a = std::abs (x);
        if (a < linearBelow)
            return x;
        if (! (ceiling > 0.0f))
            return 0.0f;
        const float r = a / ceiling;
        // Above the ceiling the same curve is ceiling / (1 + (ceiling / |x|)^knee)^(1 / knee).
        const float y = r <= 1.0f ? a * shrink (std::pow (r, knee)) : ceiling * shrink (std::pow (1.0f / r, knee));
        return x < 0.0f ? -y : y;
    }

    /** curve on four values at once, the powers through log2 and exp2 and the shrink of all but loud values by
        its series: within 2e-6 of curve's magnitude, relative (tested), and exactly x where curve passes x
        through. */
    __attribute__ ((always_inline)) FloatLanes4 curveLanes (FloatLanes4 x) const noexcept { return curveOf (x); }

    /** curveLanes on any width of vector: each element gets the same floats whatever the width. */
    template <typename V>
    __attribute__ ((always_inline)) V curveOf (V x) const noexcept
    {
        V m;
        const V q = powerOf (x, m);
        return shrunkOf (x, q, m);
    }

    /** curveOf over n values, n a multiple of 16, from in to out, in three passes (log2, exp2, shrink): each
        value's steps are a long serial chain, and shorter chains let more values' steps overlap. Sixteen values
        to a vector, eight on processors with AVX2 but no 512-bit registers (sixteen spill there); every width
        gives each value curveOf's floats. */
    __attribute__ ((always_inline)) void curveBlock (const float* in, float* out, float* scratch, int n) const noexcept
    {
        if (activeKernel() == Kernel::avx2)
        {
            curvePasses<FloatLanes8> (in, out, scratch, n);
            return;
        }
        curvePasses<FloatLanes16> (in, out, scratch, n);
    }

    template <typename V>
    __attribute__ ((always_inline)) void curvePasses (const float* in, float* out, float* scratch, int n) const noexcept
    {
        constexpr int step = (int) (sizeof (V) / sizeof (float));
        for (int e = 0; e < n; e += step)
        {
            V x, m;
            std::memcpy (&x, in + e, sizeof (x));
            const V l = exponentOf (x, m);
            std::memcpy (scratch + e, &l, sizeof (l));
            std::memcpy (out + e, &m, sizeof (m));
        }
        for (int e = 0; e < n; e += step)
        {
            V l;
            std::memcpy (&l, scratch + e, sizeof (l));
            l = exp2FastLanes (l);
            std::memcpy (scratch + e, &l, sizeof (l));
        }
        for (int e = 0; e < n; e += step)
        {
            V x, q, m;
            std::memcpy (&x, in + e, sizeof (x));
            std::memcpy (&q, scratch + e, sizeof (q));
            std::memcpy (&m, out + e, sizeof (m));
            x = shrunkOf (x, q, m);
            std::memcpy (out + e, &x, sizeof (x));
        }
    }

    /** The first half of curveOf: q = r^knee below the ceiling, (1 / r)^knee above it, and what the shrink
        multiplies (|x| below, the ceiling above). */
    template <typename V>
    __attribute__ ((always_inline)) V powerOf (V x, V& m) const noexcept { return exp2FastLanes (exponentOf (x, m)); }

    /** log2 of powerOf's q. */
    template <typename V>
    __attribute__ ((always_inline)) V exponentOf (V x, V& m) const noexcept
    {
        using B = typename LaneBitsOf<V>::type;
        const V a = (V) ((B) x & 0x7fffffff);
        const V r = a / ceiling;
        const auto below = ~lanesAbove (r, V {} + 1.0f);
        const V l = log2FastLanes (r) * knee;
        m = lanesPick (below, a, V {} + ceiling);
        return lanesPick (below, l, -l);
    }

    /** The second half: m (1 + q)^(-1 / knee) with x's sign, or x itself where the curve passes it through. */
    template <typename V>
    __attribute__ ((always_inline)) V shrunkOf (V x, V q, V m) const noexcept
    {
        using B = typename LaneBitsOf<V>::type;
        const V series = 1.0f + q * (terms[0] + q * (terms[1] + q * (terms[2] + q * (terms[3] + q * terms[4]))));
        const auto small = lanesAbove (V {} + seriesBelow, q);
        V shrunk = series;
        if (! allLanes (small))   // all but loud signals need only the series
            shrunk = lanesPick (small, series, exp2FastLanes (log2FastLanes (1.0f + q) * -inverseKnee));
        V y = m * shrunk;
        y = ceiling > 0.0f ? y : V {};
        y = lanesPick (lanesAbove (V {}, x), -y, y);
        const V a = (V) ((B) x & 0x7fffffff);
        return lanesPick (lanesAbove (V {} + linearBelow, a), x, y);
    }

    /** (1 + q)^(-1 / knee) for 0 <= q <= 1; small q, the common case, by its series, whose next term is below
        float resolution there. */
    float shrink (float q) const noexcept
    {
        if (q < 1.0e-3f)
            return 1.0f - q * inverseKnee * (1.0f - 0.5f * (1.0f + inverseKnee) * q);
        return 1.0f / std::pow (1.0f + q, inverseKnee);
    }
};

/** Per channel state of one saturation stage: the followed envelope and the asymmetry's DC blocker. */
struct SatState
{
    float envelope[2] {};
    DcBlocker dc[2];

    void clear() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            envelope[ch] = 0.0f, dc[ch].reset();
    }
};

/** The states of four saturation stages' channels, one per lane. */
struct SatLanes
{
    FloatLanes4 envelope {};
    DcBlockerOf<FloatLanes4> dc;

    void load (int lane, const SatState& s, int ch) noexcept
    {
        envelope[lane] = s.envelope[ch], dc.in[lane] = s.dc[ch].in, dc.out[lane] = s.dc[ch].out;
    }
    void store (int lane, SatState& s, int ch) const noexcept
    {
        s.envelope[ch] = envelope[lane], s.dc[ch].in = dc.in[lane], s.dc[ch].out = dc.out[lane];
    }
};

/** Room for saturateBlock's passes over a chunk of up to capacity / 4 samples of four lanes. */
struct SatScratch
{
    static constexpr int capacity = 4 * 256;
    alignas (64) float input[capacity + 16], envelope[capacity + 16], curve[capacity + 16], power[capacity + 16];
};

/**
    One saturation stage over count samples held four lanes to a sample (x[4 k + l]), on the first used lanes of
    each, lane l with state lane l and sample k with drive[k] and scale[k]: x times drive through the curve (static,
    with the asymmetry and its DC blocker, or shaped by a followed envelope), times scale. The recurrences
    (envelope, DC blocker) step per sample; the curve, the costly part, runs over all the chunk's values in wide
    vectors, each value getting the floats the per-sample form gives it.
*/
template <int used>
__attribute__ ((always_inline)) inline void saturateBlock (SatLanes& state, const SatShape& shapeIn, const Timing& timing, float* x, int count,
                           const float* drive, const float* scale, SatScratch& w) noexcept
{
    static_assert (used == 2 || used == 4);
    const SatShape shape = shapeIn;   // a copy no store can alias, so that its constants stay in registers
    const int values = count * used;
    // The lanes in and out of the packed values in whole vectors: two samples' two lanes make one vector.
    const auto broadcastPair = [] (const float* g, int k) { return FloatLanes4 { g[k], g[k], g[k + 1], g[k + 1] }; };
    const auto load = [x] (int k) { FloatLanes4 v; std::memcpy (&v, x + 4 * k, sizeof (v)); return v; };
    const auto store = [x] (int k, FloatLanes4 v) { std::memcpy (x + 4 * k, &v, sizeof (v)); };
    int paired = 0;
    if constexpr (used == 4)
        for (int k = 0; k < count; ++k)
        {
            const FloatLanes4 v = load (k) * lanesOf<FloatLanes4> (drive[k]);
            std::memcpy (w.input + 4 * k, &v, sizeof (v));
        }
    else
        for (; paired + 2 <= count; paired += 2)
        {
            const FloatLanes4 v = __builtin_shufflevector (load (paired), load (paired + 1), 0, 1, 4, 5) * broadcastPair (drive, paired);
            std::memcpy (w.input + 2 * paired, &v, sizeof (v));
        }
    for (int k = paired; k < count && used == 2; ++k)
        for (int l = 0; l < used; ++l)
            w.input[k * used + l] = x[4 * k + l] * drive[k];
    const auto scatter = [&]
    {
        if constexpr (used == 4)
            for (int k = 0; k < count; ++k)
            {
                FloatLanes4 c;
                std::memcpy (&c, w.curve + 4 * k, sizeof (c));
                store (k, c * lanesOf<FloatLanes4> (scale[k]));
            }
        else
            for (int k = 0; k + 2 <= count; k += 2)
            {
                FloatLanes4 c;
                std::memcpy (&c, w.curve + 2 * k, sizeof (c));
                c *= broadcastPair (scale, k);
                store (k, __builtin_shufflevector (c, load (k), 0, 1, 6, 7));
                store (k + 1, __builtin_shufflevector (c, load (k + 1), 2, 3, 6, 7));
            }
        for (int k = paired; k < count && used == 2; ++k)
            for (int l = 0; l < used; ++l)
                x[4 * k + l] = w.curve[k * used + l] * scale[k];
    };
    const float* source = w.input;
    if (shape.envelope)
    {
        FloatLanes4 env = state.envelope;
        const FloatLanes4 attack = lanesOf<FloatLanes4> (timing.attack), release = lanesOf<FloatLanes4> (timing.release);
        for (int k = 0; k < count; ++k)
        {
            FloatLanes4 v {};
            for (int l = 0; l < used; ++l)
                v[l] = w.input[k * used + l];
            const FloatLanes4 a = (FloatLanes4) ((IntLanes4) v & 0x7fffffff);
            env += (a - env) * (a > env ? attack : release);
            for (int l = 0; l < used; ++l)
                w.envelope[k * used + l] = env[l];
        }
        state.envelope = env;
        source = w.envelope;
    }
    const int padded = (values + 15) & ~15;
    for (int e = values; e < padded; ++e)
        w.envelope[e] = w.input[e] = 0.0f;
    shape.curveBlock (source, w.curve, w.power, padded);
    if (shape.envelope)
    {
        // A pass of its own over the values, so that it runs in whole vectors.
        for (int e = 0; e < values; ++e)
        {
            const float env = w.envelope[e], v = w.input[e];
            w.curve[e] = env > 1e-9f ? v * w.curve[e] / env : v;
        }
        scatter();
    }
    else if (shape.asymmetric)
    {
        DcBlockerOf<FloatLanes4> dc = state.dc;
        for (int k = 0; k < count; ++k)
        {
            FloatLanes4 y {};
            for (int l = 0; l < used; ++l)
                y[l] = w.curve[k * used + l];
            y = dc.process (shape.asymmetry * y * y + y, timing.dc);
            for (int l = 0; l < used; ++l)
                x[4 * k + l] = y[l] * scale[k];
        }
        state.dc = dc;
    }
    else
        scatter();
}
} // namespace lumvar::echochamber

#pragma GCC diagnostic pop
