#include "effects/character/OverloadNetwork.h"
#include "effects/character/OverloadNetworkStep.h"

#include "dsp/Kernels.h"

#include <algorithm>

#if LUMVARA_KERNEL_TARGETS
    #include <immintrin.h>
#endif

namespace lumvar
{
namespace
{
using namespace overloadstep;

// fastExp's log2 e.
constexpr float log2e = 1.442695f;

// Recurrent products of the fast form: g[c] = restGates + sum over units j of row j x d[c][j], d = h - rest.
// Rows are whole 16-float vectors, zero padded.
using Product = void (*) (const OverloadNetwork&, const float* d0, const float* d1, float* g0, float* g1) noexcept;

void productPortable (const OverloadNetwork& net, const float* d0, const float* d1, float* g0, float* g1) noexcept
{
    const int h = net.model->hidden, rows = 3 * h;
    std::copy (net.restGates, net.restGates + rows, g0);
    std::copy (net.restGates, net.restGates + rows, g1);
    accumulateUnits (net.recurrent, net.vectors * 16, rows, h, d0, d1, g0, g1);
}

#if LUMVARA_KERNEL_TARGETS
// GCC 12 takes the intrinsics' undefined pass-through operands for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"

// fastSigmoid and fastTanh sixteen at a time, on sums already scaled for base 2 (see OverloadNetwork).
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline __m512 sigmoidAvx512 (__m512 a) noexcept
{
    return (__m512) sigmoidGateLanes ((FloatLanes16) a);
}

LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline __m512 tanhAvx512 (__m512 a) noexcept
{
    return (__m512) tanhGateLanes ((FloatLanes16) a);
}

LUMVARA_TARGET_AVX512 inline __m512 loadLanes (__mmask16 lanes, const float* p) noexcept
{
    return _mm512_maskz_loadu_ps (lanes, p);
}

// One channel of the 16-wide form: V vectors per gate group, the gate sums in registers from the product to the
// gates. A channel's step is a chain (product, gates, product ...), so with two channels one channel's product
// runs while the other's gates settle: the step of the second channel lags half a step behind the first.
template <int V>
struct Avx512Channel
{
    static constexpr int G = 3 * V;
    // Each sum is a chain of fused multiply-adds: the units go to separate sums in turn, so that the chains are
    // short enough to keep both multiply-add ports busy.
    static constexpr int chains = V == 1 ? 4 : 2;
    using Sums = __m512[(size_t) chains][(size_t) G];   // kept apart, so that they stay in registers

    alignas (64) float d[(size_t) (16 * V)];                // the state the next product reads, less rest
    alignas (64) float previous[(size_t) (16 * V)];         // that state itself, when it is read further back
    alignas (64) float candidateInput[(size_t) (16 * V)];   // the candidate's input sums of the step in flight
};

struct Avx512Step
{
    const OverloadNetwork& net;
    bool newest;       // the recurrence reads the newest state
    int back;          // otherwise: how far back, whole samples
    __m512 fraction;   // and the fraction towards the one before
    __mmask16 tail;    // the last vector's lanes
};

// start + u0 w0 + u1 w1 for gate vector g.
LUMVARA_TARGET_AVX512 inline __m512 inputTerms (const OverloadNetwork& net, __m512 u0,
                                                                     __m512 u1, const float* start, int g) noexcept
{
    const __m512 a = _mm512_fmadd_ps (u0, _mm512_load_ps (net.groupedInput[0] + 16 * g), _mm512_load_ps (start));
    return _mm512_fmadd_ps (u1, _mm512_load_ps (net.groupedInput[1] + 16 * g), a);
}

constexpr int featureChunk = 64;

// The two input features of samples start .. start + length - 1 of each channel, sixteen at a time.
template <int C>
__attribute__ ((always_inline)) inline void computeFeatures (
    const float* const* inputs, int start, int length, float (&features)[(size_t) C][2][(size_t) featureChunk]) noexcept
{
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float x = inputs[c][start + i];
            features[c][0][i] = asinhFast (x);
            features[c][1][i] = 0.5f * asinhFast (16.0f * x);
        }
}

// A step's gate sums before the products: the input terms in the first chain, the candidate's apart (the reset
// gate scales only the recurrent part).
template <int V, int chains>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void startSums (const OverloadNetwork& net,
                                                                               float feature0, float feature1,
                                                                               __m512 (&sum)[(size_t) chains][(size_t) (3 * V)],
                                                                               __m512 (&candidateInput)[(size_t) V]) noexcept
{
    const __m512 u0 = _mm512_set1_ps (feature0), u1 = _mm512_set1_ps (feature1);
#pragma GCC unroll 16
    for (int g = 0; g < 3 * V; ++g)
    {
        sum[0][g] = g < 2 * V ? inputTerms (net, u0, u1, net.groupedStart + 16 * g, g)
                                 : _mm512_load_ps (net.groupedStart + 16 * g);
#pragma GCC unroll 4
        for (int q = 1; q < chains; ++q)
            sum[q][g] = _mm512_setzero_ps();
    }
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v)
        candidateInput[v] = inputTerms (net, u0, u1, net.candidateBias + 16 * v, 2 * V + v);
}

// Units from .. to - 1 of the product: each one's row (from w on, advanced past them) times its state less rest.
template <int V, int chains>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void addUnits (const float*& w, const float* d,
                                                                              int from, int to,
                                                                              __m512 (&sum)[(size_t) chains][(size_t) (3 * V)]) noexcept
{
    for (int j = from; j < to; j += chains)
    {
#pragma GCC unroll 4
        for (int q = 0; q < chains; ++q, w += 16 * 3 * V)
        {
            const __m512 unit = _mm512_set1_ps (d[j + q]);
#pragma GCC unroll 16
            for (int g = 0; g < 3 * V; ++g)
                sum[q][g] = _mm512_fmadd_ps (_mm512_load_ps (w + 16 * g), unit, sum[q][g]);
        }
    }
}

// The gate sums of one step: the input terms first, then every unit's row times its state (less rest).
template <int V>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void beginStep (const Avx512Step& s,
                                                                               Avx512Channel<V>& ch,
                                                                               typename Avx512Channel<V>::Sums& sum,
                                                                               const HiddenStateRing& ring,
                                                                               float feature0,
                                                                               float feature1) noexcept
{
    constexpr int chains = Avx512Channel<V>::chains;
    const auto& net = s.net;
    __m512 candidateInput[(size_t) V];
    startSums<V, chains> (net, feature0, feature1, sum, candidateInput);
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v)
        _mm512_store_ps (ch.candidateInput + 16 * v, candidateInput[v]);

    if (! s.newest)
    {
        const float* a = ring.slots[(size_t) ((ring.index + 1 - s.back) & 7)].data();
        const float* b = ring.slots[(size_t) ((ring.index - s.back) & 7)].data();
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v)
        {
            const __mmask16 lanes = v == V - 1 ? s.tail : (__mmask16) 0xffff;
            const __m512 av = loadLanes (lanes, a + 16 * v), bv = loadLanes (lanes, b + 16 * v);
            const __m512 hp = _mm512_add_ps (av, _mm512_mul_ps (_mm512_sub_ps (bv, av), s.fraction));
            _mm512_store_ps (ch.previous + 16 * v, hp);
            _mm512_store_ps (ch.d + 16 * v, _mm512_sub_ps (hp, _mm512_load_ps (net.paddedRest + 16 * v)));
        }
    }

    const float* w = net.groupedRecurrent;
    addUnits<V, chains> (w, ch.d, 0, net.model->hidden, sum);
}

// The gates, the new state (into the ring, and less rest for the next product) and the read-out.
template <int V>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline float finishStep (const Avx512Step& s,
                                                                                 Avx512Channel<V>& ch,
                                                                                 const typename Avx512Channel<V>::Sums& sum,
                                                                                 HiddenStateRing& ring) noexcept
{
    constexpr int chains = Avx512Channel<V>::chains;
    const auto& net = s.net;
    const float* drift = net.restDrift[(int) Kernel::avx512];
    const float* previous = s.newest ? ring.slots[(size_t) ring.index].data() : ch.previous;
    const int next = (ring.index + 1) & 7;
    float* slot = ring.slots[(size_t) next].data();
    __m512 y = _mm512_setzero_ps();
#pragma GCC unroll 4
    for (int v = 0; v < V; ++v)
    {
        const __mmask16 lanes = v == V - 1 ? s.tail : (__mmask16) 0xffff;
        __m512 gr = sum[0][v], gz = sum[0][V + v], gn = sum[0][2 * V + v];
#pragma GCC unroll 4
        for (int q = 1; q < chains; ++q)
        {
            gr = _mm512_add_ps (gr, sum[q][v]);
            gz = _mm512_add_ps (gz, sum[q][V + v]);
            gn = _mm512_add_ps (gn, sum[q][2 * V + v]);
        }
        const __m512 r = sigmoidAvx512 (gr), z = sigmoidAvx512 (gz);
        const __m512 candidate = tanhAvx512 (_mm512_fmadd_ps (r, gn, _mm512_load_ps (ch.candidateInput + 16 * v)));
        // n (1 - z) + z previous, less the rest drift
        const __m512 hp = loadLanes (lanes, previous + 16 * v);
        const __m512 updated = _mm512_fmadd_ps (z, _mm512_sub_ps (hp, candidate), candidate);
        const __m512 h1 = _mm512_sub_ps (updated, loadLanes (lanes, drift + 16 * v));
        _mm512_mask_storeu_ps (slot + 16 * v, lanes, h1);
        const __m512 d = _mm512_sub_ps (h1, _mm512_load_ps (net.paddedRest + 16 * v));
        _mm512_store_ps (ch.d + 16 * v, d);
        y = _mm512_fmadd_ps (d, _mm512_load_ps (net.paddedOutput + 16 * v), y);
    }
    ring.index = next;
    return _mm512_reduce_add_ps (y);
}

template <int V, int C>
LUMVARA_TARGET_AVX512 void runAvx512 (const OverloadNetwork& net, float hiddenDelay,
                                                            HiddenStateRing* rings, const float* const* inputs,
                                                            float* const* outputs, int n) noexcept
{
    const int h = net.model->hidden;
    const int back = (int) hiddenDelay;
    const Avx512Step s { net, hiddenDelay <= 1.0f, back, _mm512_set1_ps (hiddenDelay - (float) back),
                         (__mmask16) ((1u << (h - 16 * (V - 1))) - 1u) };

    Avx512Channel<V> ch[(size_t) C];
    typename Avx512Channel<V>::Sums sum[(size_t) C];
    if (s.newest)
        for (int c = 0; c < C; ++c)
            for (int v = 0; v < V; ++v)
            {
                const __mmask16 lanes = v == V - 1 ? s.tail : (__mmask16) 0xffff;
                const __m512 state = loadLanes (lanes, rings[c].slots[(size_t) rings[c].index].data() + 16 * v);
                _mm512_store_ps (ch[c].d + 16 * v, _mm512_sub_ps (state, _mm512_load_ps (net.paddedRest + 16 * v)));
            }

    alignas (64) float features[(size_t) C][2][(size_t) featureChunk];
    for (int start = 0; start < n; start += featureChunk)
    {
        const int length = std::min (featureChunk, n - start);
        computeFeatures<C> (inputs, start, length, features);

        for (int i = 0; i < length; ++i)
        {
            const int at = start + i;
            if constexpr (C == 2)
            {
                if (at > 0)
                    outputs[1][at - 1] = finishStep (s, ch[1], sum[1], rings[1]);
            }
            beginStep (s, ch[0], sum[0], rings[0], features[0][0][i], features[0][1][i]);
            outputs[0][at] = finishStep (s, ch[0], sum[0], rings[0]);
            if constexpr (C == 2)
                beginStep (s, ch[1], sum[1], rings[1], features[1][0][i], features[1][1][i]);
        }
    }
    if constexpr (C == 2)
        outputs[1][n - 1] = finishStep (s, ch[1], sum[1], rings[1]);
}

// A group of one channel whose products are done and whose gates are due: its sums, which become its gates as
// they are reached, and where its new state goes.
struct PendingGroup
{
    __m512 r, z, n, candidateInput;
    const float* previous;   // the state the recurrence read
    float* slot;             // the ring's slot for the new state
    float* d;                // the new state less rest, for the next products
    float* state;            // and the new state itself
};

template <int chains>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void addChains (const __m512 (&sum)[(size_t) chains][3],
                                                                               __m512 candidateInput,
                                                                               PendingGroup& p) noexcept
{
    p.r = sum[0][0];
    p.z = sum[0][1];
    p.n = sum[0][2];
#pragma GCC unroll 4
    for (int q = 1; q < chains; ++q)
    {
        p.r = _mm512_add_ps (p.r, sum[q][0]);
        p.z = _mm512_add_ps (p.z, sum[q][1]);
        p.n = _mm512_add_ps (p.n, sum[q][2]);
    }
    p.candidateInput = candidateInput;
}

LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void resetAndUpdateGates (PendingGroup& p) noexcept
{
    p.r = sigmoidAvx512 (p.r);
    p.z = sigmoidAvx512 (p.z);
}

LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void candidateGate (PendingGroup& p) noexcept
{
    p.n = tanhAvx512 (_mm512_fmadd_ps (p.r, p.n, p.candidateInput));
}

// Group g's new state: into the ring, less rest for the next products, and its share of the read-out added to y.
template <int V>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline __m512 newState (const Avx512Step& s, int g,
                                                                                const PendingGroup& p,
                                                                                __m512 y) noexcept
{
    const auto& net = s.net;
    const float* drift = net.restDrift[(int) Kernel::avx512];
    const __mmask16 lanes = g == V - 1 ? s.tail : (__mmask16) 0xffff;
    // n (1 - z) + z previous, less the rest drift
    const __m512 hp = _mm512_load_ps (p.previous + 16 * g);
    const __m512 updated = _mm512_fmadd_ps (p.z, _mm512_sub_ps (hp, p.n), p.n);
    const __m512 h1 = _mm512_sub_ps (updated, loadLanes (lanes, drift + 16 * g));
    _mm512_mask_storeu_ps (p.slot + 16 * g, lanes, h1);
    _mm512_store_ps (p.state + 16 * g, _mm512_maskz_mov_ps (lanes, h1));
    const __m512 dv = _mm512_sub_ps (h1, _mm512_load_ps (net.paddedRest + 16 * g));
    _mm512_store_ps (p.d + 16 * g, dv);
    return _mm512_fmadd_ps (dv, _mm512_load_ps (net.paddedOutput + 16 * g), y);
}

// A weight vector loaded into a register, for two multiply-adds: left to itself, GCC folds the load into both.
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline __m512 loadForTwo (const float* p) noexcept
{
    __m512 x = _mm512_load_ps (p);
    __asm__ ("" : "+v"(x));
    return x;
}

// A state value broadcast straight from memory: left to itself, GCC keeps the scalars of both passes over the units
// on the stack and broadcasts them from registers, on the shuffle port.
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline __m512 broadcastFrom (const float* p) noexcept
{
    __m512 x;
    __asm__ ("vbroadcastss %1, %0" : "=v"(x) : "m"(*p));
    return x;
}

// Units from .. to - 1 into the sums of both channels for Count hidden groups from group first on: each weight
// vector is loaded once and feeds both channels (two loads folded into the multiply-adds would make the loads, not
// the multiply-adds, the limit). sum[q][c][3 k + i] is channel c's gate i (r, z, n) of group first + k, in chain q:
// consecutive units go to the chains in turn.
template <int V, int Count, int chains>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void addUnitsBoth (
    const float* w, const float* d0, const float* d1, int first, int from, int to,
    __m512 (&sum)[(size_t) chains][2][(size_t) (3 * Count)]) noexcept
{
    constexpr int stride = 16 * 3 * V;
    int j = from;
    for (; j + chains <= to; j += chains)
    {
#pragma GCC unroll 4
        for (int q = 0; q < chains; ++q)
        {
            const float* row = w + (j + q) * stride;
            const __m512 a = broadcastFrom (d0 + j + q), b = broadcastFrom (d1 + j + q);
#pragma GCC unroll 16
            for (int k = 0; k < 3 * Count; ++k)
            {
                const __m512 x = loadForTwo (row + 16 * ((k % 3) * V + first + k / 3));
                sum[q][0][k] = _mm512_fmadd_ps (x, a, sum[q][0][k]);
                sum[q][1][k] = _mm512_fmadd_ps (x, b, sum[q][1][k]);
            }
        }
    }
    if constexpr (chains > 1)
        for (; j < to; ++j)
        {
            const float* row = w + j * stride;
            const __m512 a = broadcastFrom (d0 + j), b = broadcastFrom (d1 + j);
#pragma GCC unroll 16
            for (int k = 0; k < 3 * Count; ++k)
            {
                const __m512 x = loadForTwo (row + 16 * ((k % 3) * V + first + k / 3));
                sum[0][0][k] = _mm512_fmadd_ps (x, a, sum[0][0][k]);
                sum[0][1][k] = _mm512_fmadd_ps (x, b, sum[0][1][k]);
            }
        }
}

// The input terms that start the sums of Count hidden groups from group first on, for both channels, and those of
// their candidates.
template <int V, int Count, int chains>
LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) inline void startSumsBoth (
    const OverloadNetwork& net, const float (&features)[2][2], int first,
    __m512 (&sum)[(size_t) chains][2][(size_t) (3 * Count)], __m512 (&candidateInput)[2][(size_t) Count]) noexcept
{
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c)
    {
        const __m512 u0 = _mm512_set1_ps (features[c][0]), u1 = _mm512_set1_ps (features[c][1]);
#pragma GCC unroll 4
        for (int k = 0; k < Count; ++k)
        {
            const int v = first + k;
            sum[0][c][3 * k] = inputTerms (net, u0, u1, net.groupedStart + 16 * v, v);
            sum[0][c][3 * k + 1] = inputTerms (net, u0, u1, net.groupedStart + 16 * (V + v), V + v);
            sum[0][c][3 * k + 2] = _mm512_load_ps (net.groupedStart + 16 * (2 * V + v));
            candidateInput[c][k] = inputTerms (net, u0, u1, net.candidateBias + 16 * v, 2 * V + v);
#pragma GCC unroll 4
            for (int q = 1; q < chains; ++q)
                sum[q][c][3 * k] = sum[q][c][3 * k + 1] = sum[q][c][3 * k + 2] = _mm512_setzero_ps();
        }
    }
}

// Two channels reading the newest state, for the largest model: both step together, so that each weight vector
// loaded serves both. The sums are taken in two passes over the units, so that gates settle while sums are taken:
// first those of all hidden groups but the last (the last group's units come at the end), then the last group's,
// while the others' gates settle; the last group's gates settle while the next step's first pass takes the units
// whose new states are ready. The gates go in program order between stretches of the passes (rather than being
// left to the out-of-order window, which a run of gates waiting on each other fills).
template <int V>
LUMVARA_TARGET_AVX512 void runAvx512Paired (const OverloadNetwork& net, HiddenStateRing* rings,
                                                                  const float* const* inputs,
                                                                  float* const* outputs, int n) noexcept
{
    constexpr int E = V - 1;        // the groups of the first pass
    constexpr int lastChains = 2;   // the last group alone has too few sums to cover the multiply-add latency
    const int h = net.model->hidden;
    const Avx512Step s { net, true, 1, _mm512_setzero_ps(), (__mmask16) ((1u << (h - 16 * (V - 1))) - 1u) };
    // Where the gates' three stages go: the last group's (of the step before) among the first pass's units before
    // the last group's units, the others' among the second pass's; each stage gets about the latency of the one
    // before.
    const int a1 = 2, a2 = 12, a3 = 22;
    const int c1 = 2, c2 = 16, c3 = 30;

    // The state less rest, [step parity][channel]: the second pass still reads a step's input states while the
    // first groups' new states are written.
    alignas (64) float d[2][2][(size_t) (16 * V)];
    alignas (64) float state[2][(size_t) (16 * V)];  // the state itself, padding lanes 0
    for (int c = 0; c < 2; ++c)
        for (int v = 0; v < V; ++v)
        {
            const __mmask16 lanes = v == V - 1 ? s.tail : (__mmask16) 0xffff;
            const __m512 hv = loadLanes (lanes, rings[c].slots[(size_t) rings[c].index].data() + 16 * v);
            _mm512_store_ps (state[c] + 16 * v, hv);
            _mm512_store_ps (d[0][c] + 16 * v, _mm512_sub_ps (hv, _mm512_load_ps (net.paddedRest + 16 * v)));
        }

    PendingGroup pending[2][(size_t) V];
    __m512 readOut[2] = { _mm512_setzero_ps(), _mm512_setzero_ps() };   // the early groups' share
    bool lastDue = false;
    int parity = 0;
    const float* w = net.groupedRecurrent;

    alignas (64) float features[2][2][(size_t) featureChunk];
    for (int start = 0; start < n; start += featureChunk)
    {
        const int length = std::min (featureChunk, n - start);
        computeFeatures<2> (inputs, start, length, features);
        for (int i = 0; i < length; ++i)
        {
            const int at = start + i;
            const float* dr0 = d[parity][0];
            const float* dr1 = d[parity][1];
            const float u[2][2] = { { features[0][0][i], features[0][1][i] }, { features[1][0][i], features[1][1][i] } };

            __m512 sum[1][2][(size_t) (3 * E)], candidateInput[2][(size_t) E];
            startSumsBoth<V, E, 1> (net, u, 0, sum, candidateInput);
            const auto first = [&] (int from, int to) LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) {
                addUnitsBoth<V, E, 1> (w, dr0, dr1, 0, from, to, sum);
            };
            first (0, a1);
            if (lastDue)
                for (int c = 0; c < 2; ++c)
                    resetAndUpdateGates (pending[c][E]);
            first (a1, a2);
            if (lastDue)
                for (int c = 0; c < 2; ++c)
                    candidateGate (pending[c][E]);
            first (a2, a3);
            if (lastDue)
                for (int c = 0; c < 2; ++c)
                    outputs[c][at - 1] = _mm512_reduce_add_ps (newState<V> (s, E, pending[c][E], readOut[c]));
            first (a3, h);

            for (int c = 0; c < 2; ++c)
            {
                auto& ring = rings[c];
                ring.index = (ring.index + 1) & 7;
                for (int k = 0; k < E; ++k)
                {
                    auto& p = pending[c][k];
                    p.r = sum[0][c][3 * k];
                    p.z = sum[0][c][3 * k + 1];
                    p.n = sum[0][c][3 * k + 2];
                    p.candidateInput = candidateInput[c][k];
                }
                for (int k = 0; k < V; ++k)
                {
                    auto& p = pending[c][k];
                    p.previous = state[c];
                    p.slot = ring.slots[(size_t) ring.index].data();
                    p.d = d[parity ^ 1][c];
                    p.state = state[c];
                }
            }

            __m512 last[(size_t) lastChains][2][3], lastInput[2][1];
            startSumsBoth<V, 1, lastChains> (net, u, E, last, lastInput);
            const auto second = [&] (int from, int to) LUMVARA_TARGET_AVX512 __attribute__ ((always_inline)) {
                addUnitsBoth<V, 1, lastChains> (w, dr0, dr1, E, from, to, last);
            };
            second (0, c1);
            for (int c = 0; c < 2; ++c)
#pragma GCC unroll 4
                for (int k = 0; k < E; ++k)
                    resetAndUpdateGates (pending[c][k]);
            second (c1, c2);
            for (int c = 0; c < 2; ++c)
#pragma GCC unroll 4
                for (int k = 0; k < E; ++k)
                    candidateGate (pending[c][k]);
            second (c2, c3);
            for (int c = 0; c < 2; ++c)
            {
                __m512 y = _mm512_setzero_ps();
#pragma GCC unroll 4
                for (int k = 0; k < E; ++k)
                    y = newState<V> (s, k, pending[c][k], y);
                readOut[c] = y;
            }
            second (c3, h);

            for (int c = 0; c < 2; ++c)
            {
                __m512 part[(size_t) lastChains][3];
#pragma GCC unroll 4
                for (int q = 0; q < lastChains; ++q)
                    for (int g = 0; g < 3; ++g)
                        part[q][g] = last[q][c][g];
                addChains<lastChains> (part, lastInput[c][0], pending[c][E]);
            }
            lastDue = true;
            parity ^= 1;
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        resetAndUpdateGates (pending[c][E]);
        candidateGate (pending[c][E]);
        outputs[c][n - 1] = _mm512_reduce_add_ps (newState<V> (s, E, pending[c][E], readOut[c]));
    }
}

template <int V>
LUMVARA_TARGET_AVX512 void runAvx512 (const OverloadNetwork& net, float hiddenDelay,
                                                            HiddenStateRing* rings, const float* const* inputs,
                                                            float* const* outputs, int channels, int n) noexcept
{
    if constexpr (V >= 3)
    {
        if (channels >= 2 && hiddenDelay <= 1.0f)
        {
            runAvx512Paired<V> (net, rings, inputs, outputs, n);
            return;
        }
    }
    if (channels >= 2)
        runAvx512<V, 2> (net, hiddenDelay, rings, inputs, outputs, n);
    else
        runAvx512<V, 1> (net, hiddenDelay, rings, inputs, outputs, n);
}
// The 256-bit form of the grouped design: the same pre-scaled layout, read eight floats at a time (H is a multiple
// of 8, so no vector has a tail), the same gates and the same interleaving of two channels. Sixteen registers
// cannot hold all of a large model's sums, so a step's sums go in blocks of up to twelve vectors, each block over
// all units, through memory between the product and the gates.

LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline __m256 sigmoidAvx2 (__m256 a) noexcept
{
    return (__m256) sigmoidGateLanes ((FloatLanes8) a);
}

LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline __m256 tanhAvx2 (__m256 a) noexcept
{
    return (__m256) tanhGateLanes ((FloatLanes8) a);
}

// One step's data for C channels: V eight-float vectors per gate group.
template <int V, int C>
struct Avx2State
{
    static constexpr int group = 16 * ((V + 1) / 2);   // floats per gate group in the grouped layout
    // The state less rest, [step parity][channel]: a step's gates write the next step's, never what its own
    // product reads.
    alignas (32) float d[2][(size_t) C][(size_t) (8 * V)];
    alignas (32) float previous[(size_t) C][(size_t) (8 * V)];         // the state read further back
    alignas (32) float candidateInput[(size_t) C][(size_t) (8 * V)];   // the candidate's input sums
    alignas (32) float sums[(size_t) C][(size_t) (24 * V)];            // the gate sums: r, z, n of each group
};

struct Avx2Step
{
    const OverloadNetwork& net;
    bool newest;       // the recurrence reads the newest state
    int back;          // otherwise: how far back, whole samples
    __m256 fraction;   // and the fraction towards the one before
};

// A weight vector loaded into a register, for the multiply-adds of both channels: left to itself, GCC folds the
// load into each, and the loads rather than the multiply-adds become the limit.
LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline __m256 loadForBoth (const float* p) noexcept
{
    __m256 x = _mm256_load_ps (p);
    __asm__ ("" : "+x"(x));
    return x;
}

// The sums of gate groups first .. first + N - 1 (r, z and n of each) of every channel over all units, each weight
// vector loaded once for all channels. Consecutive units go to separate chains where a block has too few sums to
// keep both multiply-add ports busy.
template <int V, int C, int first, int N>
LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline void productBlockAvx2 (const OverloadNetwork& net,
                                                                                   Avx2State<V, C>& st,
                                                                                   int parity) noexcept
{
    constexpr int group = Avx2State<V, C>::group, stride = 3 * group, h = 8 * V, B = 3 * N;
    // Per channel, so that a channel's sums are the same bits whether it steps alone or beside another.
    constexpr int chains = B >= 6 ? 1 : 2;
    // Sum b of a channel is gate b % 3 of group first + b / 3, at sums[3 (first + b / 3) + b % 3].
    __m256 sum[(size_t) chains][(size_t) C][(size_t) B];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b)
        {
            sum[0][c][b] = _mm256_load_ps (st.sums[c] + 8 * (3 * first + b));
#pragma GCC unroll 4
            for (int q = 1; q < chains; ++q)
                sum[q][c][b] = _mm256_setzero_ps();
        }
    const float* w = net.groupedRecurrent;
    for (int j = 0; j < h; j += chains)
    {
#pragma GCC unroll 4
        for (int q = 0; q < chains; ++q)
        {
            const float* row = w + (j + q) * stride;
            __m256 unit[(size_t) C];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
                unit[c] = _mm256_broadcast_ss (st.d[parity][c] + j + q);
#pragma GCC unroll 8
            for (int b = 0; b < B; ++b)
            {
                const __m256 x = loadForBoth (row + (b % 3) * group + 8 * (first + b / 3));
#pragma GCC unroll 4
                for (int c = 0; c < C; ++c)
                    sum[q][c][b] = _mm256_fmadd_ps (x, unit[c], sum[q][c][b]);
            }
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 8
        for (int b = 0; b < B; ++b)
        {
            __m256 t = sum[0][c][b];
#pragma GCC unroll 4
            for (int q = 1; q < chains; ++q)
                t = _mm256_add_ps (t, sum[q][c][b]);
            _mm256_store_ps (st.sums[c] + 8 * (3 * first + b), t);
        }
}

// A channel's gate sums before the product: the input terms (the candidate's apart, as the reset gate scales only
// the recurrent part), and the state read further back where the recurrence does.
template <int V, int C>
LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline void startStepAvx2 (const Avx2Step& s, Avx2State<V, C>& st,
                                                                                int c, int parity,
                                                                                const HiddenStateRing& ring,
                                                                                float feature0, float feature1) noexcept
{
    constexpr int group = Avx2State<V, C>::group;
    const auto& net = s.net;
    const __m256 u0 = _mm256_set1_ps (feature0), u1 = _mm256_set1_ps (feature1);
    const auto inputTerms = [&] (const float* start, int at) LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) {
        const __m256 a = _mm256_fmadd_ps (u0, _mm256_load_ps (net.groupedInput[0] + at), _mm256_load_ps (start));
        return _mm256_fmadd_ps (u1, _mm256_load_ps (net.groupedInput[1] + at), a);
    };
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
    {
        const int r = 8 * v, z = group + 8 * v, n = 2 * group + 8 * v;
        _mm256_store_ps (st.sums[c] + 8 * (3 * v), inputTerms (net.groupedStart + r, r));
        _mm256_store_ps (st.sums[c] + 8 * (3 * v + 1), inputTerms (net.groupedStart + z, z));
        _mm256_store_ps (st.sums[c] + 8 * (3 * v + 2), _mm256_load_ps (net.groupedStart + n));
        _mm256_store_ps (st.candidateInput[c] + 8 * v, inputTerms (net.candidateBias + 8 * v, n));
    }

    if (! s.newest)
    {
        const float* a = ring.slots[(size_t) ((ring.index + 1 - s.back) & 7)].data();
        const float* b = ring.slots[(size_t) ((ring.index - s.back) & 7)].data();
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            const __m256 av = _mm256_loadu_ps (a + 8 * v), bv = _mm256_loadu_ps (b + 8 * v);
            const __m256 hp = _mm256_add_ps (av, _mm256_mul_ps (_mm256_sub_ps (bv, av), s.fraction));
            _mm256_store_ps (st.previous[c] + 8 * v, hp);
            _mm256_store_ps (st.d[parity][c] + 8 * v, _mm256_sub_ps (hp, _mm256_load_ps (net.paddedRest + 8 * v)));
        }
    }
}

// Every group's gates of every channel, their new states (into the ring, and less rest for the next step's product)
// and the read-out, added to y. A group's gates are a long chain (sigmoid, then tanh on the reset gate, then the
// update), so they go stage by stage over all groups: each stage's chains are independent, and the out-of-order
// window overlaps them, where a few groups at a time would leave it waiting on one chain.
template <int V, int C>
LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline void gatesAvx2 (const OverloadNetwork& net,
                                                                            Avx2State<V, C>& st, int parity,
                                                                            const float* const* previous,
                                                                            float* const* slot, __m256* y) noexcept
{
    alignas (32) float reset[(size_t) C][(size_t) (8 * V)];
    alignas (32) float update[(size_t) C][(size_t) (8 * V)];
    alignas (32) float candidate[(size_t) C][(size_t) (8 * V)];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
        {
            const float* sums = st.sums[c] + 8 * (3 * v);
            _mm256_store_ps (reset[c] + 8 * v, sigmoidAvx2 (_mm256_load_ps (sums)));
            _mm256_store_ps (update[c] + 8 * v, sigmoidAvx2 (_mm256_load_ps (sums + 8)));
        }
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
        {
            const __m256 r = _mm256_load_ps (reset[c] + 8 * v);
            const __m256 recurrent = _mm256_load_ps (st.sums[c] + 8 * (3 * v + 2));
            const __m256 input = _mm256_load_ps (st.candidateInput[c] + 8 * v);
            _mm256_store_ps (candidate[c] + 8 * v, tanhAvx2 (_mm256_fmadd_ps (r, recurrent, input)));
        }
    const float* drift = net.restDrift[(int) Kernel::avx2];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c)
        {
            // n (1 - z) + z previous, less the rest drift, unfused as in the plain form: a slow unit (z near 1)
            // sums its rounding over thousands of steps, so a differently rounded update drifts from the plain one.
            const __m256 z = _mm256_load_ps (update[c] + 8 * v), n = _mm256_load_ps (candidate[c] + 8 * v);
            const __m256 hp = _mm256_loadu_ps (previous[c] + 8 * v);
            const __m256 updated = _mm256_add_ps (_mm256_mul_ps (n, _mm256_sub_ps (_mm256_set1_ps (1.0f), z)),
                                                  _mm256_mul_ps (z, hp));
            const __m256 h1 = _mm256_sub_ps (updated, _mm256_loadu_ps (drift + 8 * v));
            _mm256_storeu_ps (slot[c] + 8 * v, h1);
            const __m256 dv = _mm256_sub_ps (h1, _mm256_load_ps (net.paddedRest + 8 * v));
            _mm256_store_ps (st.d[parity ^ 1][c] + 8 * v, dv);
            y[c] = _mm256_fmadd_ps (dv, _mm256_load_ps (net.paddedOutput + 8 * v), y[c]);
        }
}

LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline float addLanes (__m256 y) noexcept
{
    const __m128 half = _mm_add_ps (_mm256_castps256_ps128 (y), _mm256_extractf128_ps (y, 1));
    const __m128 pair = _mm_add_ps (half, _mm_movehl_ps (half, half));
    return _mm_cvtss_f32 (_mm_add_ss (pair, _mm_movehdup_ps (pair)));
}

// The channels step together, so each weight vector loaded serves both. A step's product goes in blocks of two
// gate groups over all units, then the gates of every group (the next step's product reads the first groups' new
// states first, so it starts while the last ones settle).
template <int V, int C, int k = 0>
LUMVARA_TARGET_AVX2 __attribute__ ((always_inline)) inline void productsAvx2 (const Avx2Step& s, Avx2State<V, C>& st,
                                                                               int parity) noexcept
{
    constexpr int first = 2 * k, count = V - first < 2 ? V - first : 2;
    productBlockAvx2<V, C, first, count> (s.net, st, parity);
    if constexpr (first + count < V)
        productsAvx2<V, C, k + 1> (s, st, parity);
}

template <int V, int C>
LUMVARA_TARGET_AVX2 void runAvx2 (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                                  const float* const* inputs, float* const* outputs, int n) noexcept
{
    const int back = (int) hiddenDelay;
    const Avx2Step s { net, hiddenDelay <= 1.0f, back, _mm256_set1_ps (hiddenDelay - (float) back) };

    Avx2State<V, C> st;
    int parity = 0;
    if (s.newest)
        for (int c = 0; c < C; ++c)
            for (int v = 0; v < V; ++v)
            {
                const __m256 state = _mm256_loadu_ps (rings[c].slots[(size_t) rings[c].index].data() + 8 * v);
                _mm256_store_ps (st.d[0][c] + 8 * v, _mm256_sub_ps (state, _mm256_load_ps (net.paddedRest + 8 * v)));
            }

    alignas (64) float features[(size_t) C][2][(size_t) featureChunk];
    for (int start = 0; start < n; start += featureChunk)
    {
        const int length = std::min (featureChunk, n - start);
        computeFeatures<C> (inputs, start, length, features);
        for (int i = 0; i < length; ++i)
        {
            const float* previous[(size_t) C];
            float* slot[(size_t) C];
            __m256 y[(size_t) C];
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
            {
                auto& ring = rings[c];
                startStepAvx2 (s, st, c, parity, ring, features[c][0][i], features[c][1][i]);
                previous[c] = s.newest ? ring.slots[(size_t) ring.index].data() : st.previous[c];
                slot[c] = ring.slots[(size_t) ((ring.index + 1) & 7)].data();
                y[c] = _mm256_setzero_ps();
            }
            productsAvx2<V, C> (s, st, parity);
            gatesAvx2<V, C> (s.net, st, parity, previous, slot, y);
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c)
            {
                rings[c].index = (rings[c].index + 1) & 7;
                outputs[c][start + i] = addLanes (y[c]);
            }
            parity ^= 1;
        }
    }
}

template <int V>
LUMVARA_TARGET_AVX2 void runAvx2 (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                                  const float* const* inputs, float* const* outputs, int channels, int n) noexcept
{
    if (channels >= 2)
        runAvx2<V, 2> (net, hiddenDelay, rings, inputs, outputs, n);
    else
        runAvx2<V, 1> (net, hiddenDelay, rings, inputs, outputs, n);
}
#pragma GCC diagnostic pop
#endif

inline __attribute__ ((always_inline)) void stepFast (const OverloadNetwork& net, Kernel kernel,
                                                       Product product, float hiddenDelay, HiddenStateRing* rings,
                                                       const float* inputs, float* outputs, int channels) noexcept
{
    const auto& m = *net.model;
    const int h = m.hidden;
    channels = std::min (channels, 2);
    StepScratch s;
    readStateAndInputs<true> (m, hiddenDelay, rings, inputs, channels, s, net.featureWeights[0], net.featureWeights[1],
                              1);
    alignas (64) float d[2][maxHidden];
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < h; ++j)
            d[c][j] = s.hp[c][j] - m.rest[j];
    if (channels < 2)
        std::copy (d[0], d[0] + h, d[1]);   // a mono block runs the second lane on a copy and ignores it
    product (net, d[0], d[1], s.gh[0], s.gh[1]);
    const float* drift = net.restDrift[(int) kernel];
    finishStep (m, drift, rings, outputs, channels, s, kernel != Kernel::baseline);
}

// One copy of the whole step per instruction set, so the gate loops vectorise as wide as the products.
void stepPortable (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                   float* outputs, int channels) noexcept
{
    stepFast (net, Kernel::baseline, productPortable, hiddenDelay, rings, inputs, outputs, channels);
}

struct Prepared
{
    alignas (64) float pool[maxHidden * (paddedRows + OverloadNetwork::maxGroupedRows) * overloadStyles] {};
    OverloadNetwork nets[overloadStyles];

    Prepared() noexcept
    {
        float* next = pool;
        for (int style = 0; style < overloadStyles; ++style)
        {
            const auto& m = overloadWeights[style];
            auto& net = nets[style];
            const int h = m.hidden, rows = 3 * h;
            net.model = &m;
            net.vectors = (rows + 15) / 16;
            const int stride = 16 * net.vectors;
            for (int j = 0; j < h; ++j)
                std::copy (m.recurrent + j * rows, m.recurrent + (j + 1) * rows, next + j * stride);
            net.recurrent = next;
            next += h * stride;
            // Unit by unit in order, as the plain form sums them at rest.
            for (int l = 0; l < rows; ++l)
            {
                float g = m.recurrentBias[l];
                for (int j = 0; j < h; ++j)
                    g += m.recurrent[j * rows + l] * m.rest[j];
                net.restGates[l] = g;
            }

            net.groupVectors = (h + 15) / 16;
            const int group = 16 * net.groupVectors, groupedStride = 3 * group;
            // Row l of gate group q (l < H) goes to q x group + l.
            const auto grouped = [h, group] (int l) { return (l / h) * group + l % h; };
            for (int l = 0; l < rows; ++l)
            {
                const bool candidate = l >= 2 * h;
                const double scale = candidate ? 2.0 * log2e : -(double) log2e;
                const auto scaled = [scale] (double x) { return (float) (x * scale); };
                for (int j = 0; j < h; ++j)
                    next[j * groupedStride + grouped (l)] = scaled (m.recurrent[j * rows + l]);
                net.groupedStart[grouped (l)] = scaled (candidate ? (double) net.restGates[l]
                                                                  : (double) net.restGates[l] + m.inputBias[l]);
                net.groupedInput[0][grouped (l)] = scaled (m.input[2 * l]);
                net.groupedInput[1][grouped (l)] = scaled (m.input[2 * l + 1]);
                if (candidate)
                    net.candidateBias[l % h] = scaled (m.inputBias[l]);
            }
            net.groupedRecurrent = next;
            next += h * groupedStride;
            for (int l = 0; l < rows; ++l)
                for (int f = 0; f < 2; ++f)
                    net.featureWeights[f][l] = m.input[2 * l + f];
            std::copy (m.rest, m.rest + h, net.paddedRest);
            std::copy (m.output, m.output + h, net.paddedOutput);
        }
        measureDrifts();
    }

    void measureDrifts() noexcept
    {
        for (auto kernel : { Kernel::baseline, Kernel::avx2, Kernel::avx512 })
            for (auto& net : nets)
                if (kernelSupported (kernel))
                {
                    HiddenStateRing ring;
                    ring.setToRest (*net.model);
                    const float zero = 0.0f;
                    float out = 0.0f;
                    stepOverloadNetwork (kernel, net, 1.0f, &ring, &zero, &out, 1);
                    // Within a few float steps of rest, so the difference is exact and taking it off gives rest.
                    auto& drift = net.restDrift[(int) kernel];
                    for (int k = 0; k < net.model->hidden; ++k)
                        drift[k] = ring.slots[(size_t) ring.index][(size_t) k] - net.model->rest[k];
                }
    }
};

Prepared prepared;
} // namespace

const OverloadNetwork& overloadNetwork (int style) noexcept { return prepared.nets[std::clamp (style, 0, overloadStyles - 1)]; }

void stepOverloadNetwork (Kernel kernel, const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                          const float* inputs, float* outputs, int channels) noexcept
{
    switch (kernel)
    {
#if LUMVARA_KERNEL_TARGETS
        case Kernel::avx512:
        case Kernel::avx2:
        {
            const float* in[2] = { inputs, inputs + 1 };
            float* out[2] = { outputs, outputs + 1 };
            runOverloadNetwork (kernel, net, hiddenDelay, rings, in, out, channels, 1);
            return;
        }
#endif
        case Kernel::baseline:
        default: stepPortable (net, hiddenDelay, rings, inputs, outputs, channels); return;
    }
}

void stepOverloadNetwork (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                          float* outputs, int channels) noexcept
{
    stepOverloadNetwork (activeKernel(), net, hiddenDelay, rings, inputs, outputs, channels);
}

void runOverloadNetwork (Kernel kernel, const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                         const float* const* inputs, float* const* outputs, int channels, int n) noexcept
{
    channels = std::min (channels, 2);
    if (channels <= 0 || n <= 0)
        return;
#if LUMVARA_KERNEL_TARGETS
    if (kernel == Kernel::avx512)
    {
        switch (net.groupVectors)
        {
            case 1: runAvx512<1> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            case 2: runAvx512<2> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            default: runAvx512<3> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
        }
    }
    if (kernel == Kernel::avx2)
    {
        static_assert (maxHidden % 8 == 0 && maxHidden / 8 == 6);
        switch (net.model->hidden / 8)
        {
            case 1: runAvx2<1> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            case 2: runAvx2<2> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            case 3: runAvx2<3> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            case 4: runAvx2<4> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            case 5: runAvx2<5> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            default: runAvx2<6> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
        }
    }
#endif
    for (int i = 0; i < n; ++i)
    {
        float in[2], out[2];
        for (int c = 0; c < channels; ++c)
            in[c] = inputs[c][i];
        stepOverloadNetwork (kernel, net, hiddenDelay, rings, in, out, channels);
        for (int c = 0; c < channels; ++c)
            outputs[c][i] = out[c];
    }
}

void runOverloadNetwork (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                         const float* const* inputs, float* const* outputs, int channels, int n) noexcept
{
    runOverloadNetwork (activeKernel(), net, hiddenDelay, rings, inputs, outputs, channels, n);
}

} // namespace lumvar
