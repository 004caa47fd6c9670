#include "effects/character/OverloadNetwork.h"
#include "effects/character/OverloadNetworkStep.h"

#include <algorithm>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
    #define LUMVARA_OVERLOAD_X86 1
    #include <immintrin.h>
#else
    #define LUMVARA_OVERLOAD_X86 0
#endif

namespace lumvar
{
namespace
{
using namespace overloadstep;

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

#if LUMVARA_OVERLOAD_X86
// Sixteen 8-float registers: the sums go in blocks of up to six vectors per channel, each block over all units.
template <int B>
__attribute__ ((target ("avx2,fma"))) inline void blockAvx2 (const float* w, int stride, int h, const float* init,
                                                            const float* d0, const float* d1, float* g0,
                                                            float* g1) noexcept
{
    __m256 s[(size_t) B], t[(size_t) B];
#pragma GCC unroll 8
    for (int i = 0; i < B; ++i)
        s[i] = t[i] = _mm256_load_ps (init + 8 * i);
    for (int j = 0; j < h; ++j, w += stride)
    {
        const __m256 a = _mm256_broadcast_ss (d0 + j), b = _mm256_broadcast_ss (d1 + j);
#pragma GCC unroll 8
        for (int i = 0; i < B; ++i)
        {
            const __m256 v = _mm256_load_ps (w + 8 * i);
            s[i] = _mm256_fmadd_ps (v, a, s[i]);
            t[i] = _mm256_fmadd_ps (v, b, t[i]);
        }
    }
#pragma GCC unroll 8
    for (int i = 0; i < B; ++i)
    {
        _mm256_store_ps (g0 + 8 * i, s[i]);
        _mm256_store_ps (g1 + 8 * i, t[i]);
    }
}

template <int N>
__attribute__ ((target ("avx2,fma"))) void productAvx2 (const OverloadNetwork& net, const float* d0, const float* d1,
                                                       float* g0, float* g1) noexcept
{
    constexpr int vectors = 2 * N, block = 6;
    const int h = net.model->hidden, stride = 16 * N;
    int i = 0;
    for (; i + block <= vectors; i += block)
        blockAvx2<block> (net.recurrent + 8 * i, stride, h, net.restGates + 8 * i, d0, d1, g0 + 8 * i, g1 + 8 * i);
    if constexpr (vectors % block != 0)
        blockAvx2<vectors % block> (net.recurrent + 8 * i, stride, h, net.restGates + 8 * i, d0, d1, g0 + 8 * i,
                                    g1 + 8 * i);
}

template <template <int> class Pick>
Product pickProduct (int vectors) noexcept
{
    switch (vectors)
    {
        case 1: return Pick<1>::get();
        case 2: return Pick<2>::get();
        case 3: return Pick<3>::get();
        case 4: return Pick<4>::get();
        case 5: return Pick<5>::get();
        case 6: return Pick<6>::get();
        case 7: return Pick<7>::get();
        case 8: return Pick<8>::get();
        default: return Pick<9>::get();
    }
}
template <int N>
struct PickAvx2
{
    static Product get() noexcept { return productAvx2<N>; }
};
static_assert (OverloadNetwork::maxVectors == 9);

// fastExp, fastSigmoid and fastTanh sixteen at a time: the same series, with fused steps, and the divisions as a
// refined reciprocal (within 2^-23 relative); each result within a few float steps of the plain one.
// 2^a for a already in -125.5 .. 125.5 (x log2 e for x in -87 .. 87, where the callers clamp it).
__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 exp2Avx512 (__m512 a) noexcept
{
    const __m512 n = _mm512_roundscale_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_reduce_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);   // a - n, exactly
    // In pairs (Estrin), so the series costs three dependent steps instead of six.
    const __m512 f2 = _mm512_mul_ps (f, f), f4 = _mm512_mul_ps (f2, f2);
    const __m512 p01 = _mm512_fmadd_ps (_mm512_set1_ps (0.6931472f), f, _mm512_set1_ps (1.0f));
    const __m512 p23 = _mm512_fmadd_ps (_mm512_set1_ps (0.05550411f), f, _mm512_set1_ps (0.2402265f));
    const __m512 p45 = _mm512_fmadd_ps (_mm512_set1_ps (0.0013333558f), f, _mm512_set1_ps (0.009618129f));
    const __m512 p46 = _mm512_fmadd_ps (_mm512_set1_ps (0.0001540353f), f2, p45);
    const __m512 p = _mm512_fmadd_ps (p46, f4, _mm512_fmadd_ps (p23, f2, p01));
    return _mm512_scalef_ps (p, n);   // p 2^n, exact in this range, as adding n to the exponent bits
}

// 1 / d for d in [1, 2]: the 14-bit estimate and one Newton step.
__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 reciprocalAvx512 (__m512 d) noexcept
{
    const __m512 r = _mm512_rcp14_ps (d);
    return _mm512_fmadd_ps (_mm512_fnmadd_ps (d, r, _mm512_set1_ps (1.0f)), r, r);
}

constexpr float log2e = 1.442695f, exp2Limit = 87.0f * log2e;

__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 sigmoidAvx512 (__m512 x) noexcept
{
    const __m512 a = _mm512_mul_ps (x, _mm512_set1_ps (-log2e));
    const __m512 e = exp2Avx512 (_mm512_min_ps (_mm512_max_ps (a, _mm512_set1_ps (-exp2Limit)), _mm512_set1_ps (exp2Limit)));
    return reciprocalAvx512 (_mm512_add_ps (_mm512_set1_ps (1.0f), e));
}

__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 tanhAvx512 (__m512 x) noexcept
{
    const __m512i signBit = _mm512_set1_epi32 (std::numeric_limits<std::int32_t>::min());
    const __m512i bits = _mm512_castps_si512 (x);
    const __m512 magnitude = _mm512_castsi512_ps (_mm512_andnot_si512 (signBit, bits));
    const __m512 e = exp2Avx512 (_mm512_max_ps (_mm512_mul_ps (magnitude, _mm512_set1_ps (-2.0f * log2e)),
                                                _mm512_set1_ps (-exp2Limit)));
    const __m512 t = _mm512_mul_ps (_mm512_sub_ps (_mm512_set1_ps (1.0f), e),
                                    reciprocalAvx512 (_mm512_add_ps (_mm512_set1_ps (1.0f), e)));
    return _mm512_castsi512_ps (_mm512_or_si512 (_mm512_castps_si512 (t), _mm512_and_si512 (signBit, bits)));
}

__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 loadLanes (__mmask16 lanes, const float* p) noexcept
{
    return _mm512_maskz_loadu_ps (lanes, p);
}


// Gate vector g's input sums, u0 w0 + bias + u1 w1.
__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 gateInputAvx512 (const OverloadNetwork& net, __m512 u0,
                                                                          __m512 u1, int g) noexcept
{
    const __m512 a = _mm512_fmadd_ps (u0, _mm512_load_ps (net.groupedInput[0] + 16 * g),
                                      _mm512_load_ps (net.groupedInputBias + 16 * g));
    return _mm512_fmadd_ps (u1, _mm512_load_ps (net.groupedInput[1] + 16 * g), a);
}

// The whole step with the gate sums in registers: V vectors per gate group, C channels. While the recurrence
// reads the newest state it also stays in registers from one sample to the next; the ring is still written.
template <int V, int C>
__attribute__ ((target ("arch=x86-64-v4"))) void runAvx512 (const OverloadNetwork& net, float hiddenDelay,
                                                            HiddenStateRing* rings, const float* const* inputs,
                                                            float* const* outputs, int n) noexcept
{
    constexpr int G = 3 * V;
    // Small models are bound by the chain of additions rather than by throughput: there even and odd units
    // go to separate sums, halving the chain.
    constexpr int chains = G <= 6 ? 2 : 1;
    const auto& m = *net.model;
    const int h = m.hidden;
    const auto tail = (__mmask16) ((1u << (h - 16 * (V - 1))) - 1u);
    const auto lanesOf = [tail] (int v) { return v == V - 1 ? tail : (__mmask16) 0xffff; };
    const float* drift = net.restDrift[(int) OverloadKernel::avx512];
    const bool newest = hiddenDelay <= 1.0f;
    const int k = (int) hiddenDelay;
    const __m512 fraction = _mm512_set1_ps (hiddenDelay - (float) k);

    __m512 state[(size_t) C][(size_t) V];
    for (int c = 0; c < C; ++c)
        for (int v = 0; v < V; ++v)
            state[c][v] = loadLanes (lanesOf (v), rings[c].slots[(size_t) rings[c].index].data() + 16 * v);

    constexpr int chunk = 64;
    alignas (64) float features[(size_t) C][2][(size_t) chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int length = std::min (chunk, n - start);
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = inputs[c][start + i];
                features[c][0][i] = asinhFast (x);
                features[c][1][i] = 0.5f * asinhFast (16.0f * x);
            }

        for (int i = 0; i < length; ++i)
        {
            alignas (64) float d[(size_t) C][(size_t) (16 * V)];
            __m512 previous[(size_t) C][(size_t) V];
            for (int c = 0; c < C; ++c)
            {
                const auto& ring = rings[c];
                for (int v = 0; v < V; ++v)
                {
                    if (newest)
                    {
                        previous[c][v] = state[c][v];
                    }
                    else
                    {
                        const __m512 a = loadLanes (lanesOf (v), ring.slots[(size_t) ((ring.index + 1 - k) & 7)].data() + 16 * v);
                        const __m512 b = loadLanes (lanesOf (v), ring.slots[(size_t) ((ring.index - k) & 7)].data() + 16 * v);
                        previous[c][v] = _mm512_add_ps (a, _mm512_mul_ps (_mm512_sub_ps (b, a), fraction));
                    }
                    _mm512_store_ps (d[c] + 16 * v, _mm512_sub_ps (previous[c][v], _mm512_load_ps (net.paddedRest + 16 * v)));
                }
            }

            __m512 sum[(size_t) chains][(size_t) C][(size_t) G];
            for (int g = 0; g < G; ++g)
                for (int c = 0; c < C; ++c)
                {
                    sum[0][c][g] = _mm512_load_ps (net.groupedRestGates + 16 * g);
                    if constexpr (chains == 2)
                        sum[1][c][g] = _mm512_setzero_ps();
                }
            const float* w = net.groupedRecurrent;
            for (int j = 0; j < h; j += chains)
            {
#pragma GCC unroll 2
                for (int q = 0; q < chains; ++q, w += 16 * G)
                {
                    __m512 unit[(size_t) C];
                    for (int c = 0; c < C; ++c)
                        unit[c] = _mm512_set1_ps (d[c][j + q]);
#pragma GCC unroll 16
                    for (int g = 0; g < G; ++g)
                    {
                        __m512 row = _mm512_load_ps (w + 16 * g);
                        if constexpr (C == 2)
                            asm ("" : "+v"(row));   // one load for both channels, not one folded into each
                        for (int c = 0; c < C; ++c)
                            sum[q][c][g] = _mm512_fmadd_ps (row, unit[c], sum[q][c][g]);
                    }
                }
            }

            // Vector by vector across the channels, so the first units of the new state, which the next
            // sample's product needs first, come first.
            float* slot[(size_t) C];
            __m512 u0[(size_t) C], u1[(size_t) C], y[(size_t) C];
            for (int c = 0; c < C; ++c)
            {
                slot[c] = rings[c].slots[(size_t) ((rings[c].index + 1) & 7)].data();
                u0[c] = _mm512_set1_ps (features[c][0][i]);
                u1[c] = _mm512_set1_ps (features[c][1][i]);
                y[c] = _mm512_setzero_ps();
            }
            for (int v = 0; v < V; ++v)
                for (int c = 0; c < C; ++c)
                {
                    __m512 gr = sum[0][c][v], gz = sum[0][c][V + v], gn = sum[0][c][2 * V + v];
                    if constexpr (chains == 2)
                    {
                        gr = _mm512_add_ps (gr, sum[1][c][v]);
                        gz = _mm512_add_ps (gz, sum[1][c][V + v]);
                        gn = _mm512_add_ps (gn, sum[1][c][2 * V + v]);
                    }
                    const __m512 r = sigmoidAvx512 (_mm512_add_ps (gr, gateInputAvx512 (net, u0[c], u1[c], v)));
                    const __m512 z = sigmoidAvx512 (_mm512_add_ps (gz, gateInputAvx512 (net, u0[c], u1[c], V + v)));
                    const __m512 candidate = tanhAvx512 (_mm512_fmadd_ps (r, gn, gateInputAvx512 (net, u0[c], u1[c], 2 * V + v)));
                    // n (1 - z) + z previous, less the rest drift
                    const __m512 updated = _mm512_fmadd_ps (z, _mm512_sub_ps (previous[c][v], candidate), candidate);
                    const __m512 h1 = _mm512_sub_ps (updated, loadLanes (lanesOf (v), drift + 16 * v));
                    _mm512_mask_storeu_ps (slot[c] + 16 * v, lanesOf (v), h1);
                    state[c][v] = h1;
                    y[c] = _mm512_fmadd_ps (_mm512_sub_ps (h1, _mm512_load_ps (net.paddedRest + 16 * v)),
                                            _mm512_load_ps (net.paddedOutput + 16 * v), y[c]);
                }
            for (int c = 0; c < C; ++c)
            {
                rings[c].index = (rings[c].index + 1) & 7;
                outputs[c][start + i] = _mm512_reduce_add_ps (y[c]);
            }
        }
    }
}

template <int V>
__attribute__ ((target ("arch=x86-64-v4"))) void runAvx512 (const OverloadNetwork& net, float hiddenDelay,
                                                            HiddenStateRing* rings, const float* const* inputs,
                                                            float* const* outputs, int channels, int n) noexcept
{
    if (channels >= 2)
        runAvx512<V, 2> (net, hiddenDelay, rings, inputs, outputs, n);
    else
        runAvx512<V, 1> (net, hiddenDelay, rings, inputs, outputs, n);
}
#endif

inline __attribute__ ((always_inline)) void stepFast (const OverloadNetwork& net, OverloadKernel kernel,
                                                       Product product, float hiddenDelay, HiddenStateRing* rings,
                                                       const float* inputs, float* outputs, int channels) noexcept
{
    const auto& m = *net.model;
    const int h = m.hidden;
    channels = std::min (channels, 2);
    StepScratch s;
    readStateAndInputs<true> (m, hiddenDelay, rings, inputs, channels, s);
    alignas (64) float d[2][maxHidden];
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < h; ++j)
            d[c][j] = s.hp[c][j] - m.rest[j];
    if (channels < 2)
        std::copy (d[0], d[0] + h, d[1]);   // a mono block runs the second lane on a copy and ignores it
    product (net, d[0], d[1], s.gh[0], s.gh[1]);
    const float* drift = net.restDrift[(int) kernel];
    finishStep (m, drift, rings, outputs, channels, s);
}

// One copy of the whole step per instruction set, so the gate loops vectorise as wide as the products.
void stepPortable (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                   float* outputs, int channels) noexcept
{
    stepFast (net, OverloadKernel::portable, productPortable, hiddenDelay, rings, inputs, outputs, channels);
}

#if LUMVARA_OVERLOAD_X86
__attribute__ ((target ("arch=x86-64-v3"))) void stepAvx2 (const OverloadNetwork& net, float hiddenDelay,
                                                          HiddenStateRing* rings, const float* inputs,
                                                          float* outputs, int channels) noexcept
{
    stepFast (net, OverloadKernel::avx2, pickProduct<PickAvx2> (net.vectors), hiddenDelay, rings, inputs,
                     outputs, channels);
}

#endif

bool supported (OverloadKernel kernel) noexcept
{
#if LUMVARA_OVERLOAD_X86
    __builtin_cpu_init();   // also valid before the runtime's own constructors ran
    switch (kernel)
    {
        case OverloadKernel::portable: return true;
        case OverloadKernel::avx2: return __builtin_cpu_supports ("x86-64-v3");
        case OverloadKernel::avx512: return __builtin_cpu_supports ("x86-64-v4");
    }
    return false;
#else
    return kernel == OverloadKernel::portable;
#endif
}

OverloadKernel pickKernel() noexcept
{
    for (auto k : { OverloadKernel::avx512, OverloadKernel::avx2 })
        if (supported (k))
            return k;
    return OverloadKernel::portable;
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
                for (int j = 0; j < h; ++j)
                    next[j * groupedStride + grouped (l)] = m.recurrent[j * rows + l];
                net.groupedRestGates[grouped (l)] = net.restGates[l];
                net.groupedInput[0][grouped (l)] = m.input[2 * l];
                net.groupedInput[1][grouped (l)] = m.input[2 * l + 1];
                net.groupedInputBias[grouped (l)] = m.inputBias[l];
            }
            net.groupedRecurrent = next;
            next += h * groupedStride;
            std::copy (m.rest, m.rest + h, net.paddedRest);
            std::copy (m.output, m.output + h, net.paddedOutput);
        }
        measureDrifts();
    }

    void measureDrifts() noexcept
    {
        for (auto kernel : { OverloadKernel::portable, OverloadKernel::avx2, OverloadKernel::avx512 })
            for (auto& net : nets)
                if (supported (kernel))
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
const OverloadKernel kernelInUse = pickKernel();
} // namespace

const OverloadNetwork& overloadNetwork (int style) noexcept { return prepared.nets[std::clamp (style, 0, overloadStyles - 1)]; }

OverloadKernel overloadKernelInUse() noexcept { return kernelInUse; }

bool overloadKernelSupported (OverloadKernel kernel) noexcept { return supported (kernel); }

void stepOverloadNetwork (OverloadKernel kernel, const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                          const float* inputs, float* outputs, int channels) noexcept
{
    switch (kernel)
    {
#if LUMVARA_OVERLOAD_X86
        case OverloadKernel::avx512:
        {
            const float* in[2] = { inputs, inputs + 1 };
            float* out[2] = { outputs, outputs + 1 };
            runOverloadNetwork (kernel, net, hiddenDelay, rings, in, out, channels, 1);
            return;
        }
        case OverloadKernel::avx2: stepAvx2 (net, hiddenDelay, rings, inputs, outputs, channels); return;
#endif
        case OverloadKernel::portable:
        default: stepPortable (net, hiddenDelay, rings, inputs, outputs, channels); return;
    }
}

void stepOverloadNetwork (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                          float* outputs, int channels) noexcept
{
    stepOverloadNetwork (kernelInUse, net, hiddenDelay, rings, inputs, outputs, channels);
}

void runOverloadNetwork (OverloadKernel kernel, const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings,
                         const float* const* inputs, float* const* outputs, int channels, int n) noexcept
{
    channels = std::min (channels, 2);
    if (channels <= 0 || n <= 0)
        return;
#if LUMVARA_OVERLOAD_X86
    if (kernel == OverloadKernel::avx512)
    {
        switch (net.groupVectors)
        {
            case 1: runAvx512<1> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            case 2: runAvx512<2> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
            default: runAvx512<3> (net, hiddenDelay, rings, inputs, outputs, channels, n); return;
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
    runOverloadNetwork (kernelInUse, net, hiddenDelay, rings, inputs, outputs, channels, n);
}

} // namespace lumvar
