#include "effects/character/OverloadNetwork.h"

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
void HiddenStateRing::setToRest (const OverloadWeights& m) noexcept
{
    *this = {};
    for (auto& slot : slots)
        std::copy (m.rest, m.rest + m.hidden, slot.begin());
}

namespace
{
constexpr int paddedRows = OverloadNetwork::maxVectors * 16;

/** Scratch of one step; the gate vectors are whole 16-float vectors so the fast products can store them as such. */
struct StepScratch
{
    alignas (64) float hp[2][maxHidden];
    alignas (64) float gi[2][3 * maxHidden];
    alignas (64) float gh[2][paddedRows];
};

// The read position, the features and the input gate sums: the same in every form but for the features' asinh.
template <bool fastFeatures>
inline __attribute__ ((always_inline)) void readStateAndInputs (const OverloadWeights& m, float hiddenDelay,
                                                                 const HiddenStateRing* rings, const float* inputs,
                                                                 int channels, StepScratch& s) noexcept
{
    const int h = m.hidden;
    // Both features of both channels in one pass, so the fast form's four asinh share vectors.
    float features[4];
    for (int c = 0; c < channels; ++c)
    {
        if constexpr (fastFeatures)
        {
            features[2 * c] = inputs[c];
            features[2 * c + 1] = 16.0f * inputs[c];
        }
        else
        {
            overloadFeatures (inputs[c], features[2 * c], features[2 * c + 1]);
        }
    }
    if constexpr (fastFeatures)
    {
        if (channels < 2)
            features[2] = features[3] = 0.0f;
        for (auto& f : features)
            f = asinhFast (f);
        features[1] *= 0.5f;
        features[3] *= 0.5f;
    }
    for (int c = 0; c < channels; ++c)
    {
        const auto& ring = rings[c];
        if (hiddenDelay <= 1.0f)
        {
            std::copy (ring.slots[(size_t) ring.index].begin(), ring.slots[(size_t) ring.index].begin() + h, s.hp[c]);
        }
        else
        {
            const int k = (int) hiddenDelay;
            const float f = hiddenDelay - (float) k;
            const auto& a = ring.slots[(size_t) ((ring.index + 1 - k) & 7)];
            const auto& b = ring.slots[(size_t) ((ring.index - k) & 7)];
            for (int j = 0; j < h; ++j)
                s.hp[c][j] = a[(size_t) j] + (b[(size_t) j] - a[(size_t) j]) * f;
        }

        const float u0 = features[2 * c], u1 = features[2 * c + 1];
        for (int l = 0; l < 3 * h; ++l)
            s.gi[c][l] = (u0 * m.input[2 * l] + m.inputBias[l]) + u1 * m.input[2 * l + 1];
    }
}

// The gates, the new state and the read-out from the finished gate sums. Elementwise and without contraction
// (see CMakeLists.txt), so every variant gives the same bits from the same sums: the rest state, whose sums are
// the plain form's, stays the fixed point it was settled to.
inline __attribute__ ((always_inline)) void finishStep (const OverloadWeights& m, const float* drift,
                                                         HiddenStateRing* rings, float* outputs, int channels,
                                                         StepScratch& s) noexcept
{
    const int h = m.hidden;
    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[c];
        const int next = (ring.index + 1) & 7;
        float* out = ring.slots[(size_t) next].data();
        const float* gih = s.gi[c];
        const float* ghh = s.gh[c];
        const float* previous = s.hp[c];
        // Reset gates r (0..H-1) and update gates z (H..2H-1), then the candidate; plain loops over arrays so
        // that each one vectorises.
        alignas (64) float gate[2 * maxHidden];
        alignas (64) float candidate[maxHidden];
        for (int k = 0; k < 2 * h; ++k)
            gate[k] = fastSigmoid (ghh[k] + gih[k]);
        for (int k = 0; k < h; ++k)
            candidate[k] = fastTanh (gate[k] * ghh[2 * h + k] + gih[2 * h + k]);
        for (int k = 0; k < h; ++k)
            out[k] = (candidate[k] * (1.0f - gate[h + k]) + gate[h + k] * previous[k]) - drift[k];
        // The read-out relative to rest: equal to bias + h . w - rest output by the rest invariant, and exactly 0
        // while the state sits on its (bit-exact) fixed point, so silence stays digital silence.
        float y = 0.0f;
        for (int k = 0; k < h; ++k)
            y += (out[k] - m.rest[k]) * m.output[k];
        ring.index = next;
        outputs[c] = y;
    }
}

//==============================================================================
// Recurrent products of the fast form: g[c] = restGates + sum over units j of row j x d[c][j], d = h - rest.
// Rows are whole 16-float vectors, zero padded.
using Product = void (*) (const OverloadNetwork&, const float* d0, const float* d1, float* g0, float* g1) noexcept;

// Eight units per pass keep the sums in registers; each row is loaded once for both channels. (H is a multiple
// of 8.)
void productPortable (const OverloadNetwork& net, const float* d0, const float* d1, float* g0, float* g1) noexcept
{
    const int h = net.model->hidden, rows = 3 * h, stride = net.vectors * 16;
    std::copy (net.restGates, net.restGates + rows, g0);
    std::copy (net.restGates, net.restGates + rows, g1);
    for (int j = 0; j < h; j += 8)
    {
        const float* w = net.recurrent + j * stride;
        const float a0 = d0[j], a1 = d0[j + 1], a2 = d0[j + 2], a3 = d0[j + 3];
        const float a4 = d0[j + 4], a5 = d0[j + 5], a6 = d0[j + 6], a7 = d0[j + 7];
        const float b0 = d1[j], b1 = d1[j + 1], b2 = d1[j + 2], b3 = d1[j + 3];
        const float b4 = d1[j + 4], b5 = d1[j + 5], b6 = d1[j + 6], b7 = d1[j + 7];
        for (int l = 0; l < rows; ++l)
        {
            const float v0 = w[l], v1 = w[stride + l], v2 = w[2 * stride + l], v3 = w[3 * stride + l];
            const float v4 = w[4 * stride + l], v5 = w[5 * stride + l], v6 = w[6 * stride + l], v7 = w[7 * stride + l];
            float s = g0[l];
            s += v0 * a0; s += v1 * a1; s += v2 * a2; s += v3 * a3;
            s += v4 * a4; s += v5 * a5; s += v6 * a6; s += v7 * a7;
            float t = g1[l];
            t += v0 * b0; t += v1 * b1; t += v2 * b2; t += v3 * b3;
            t += v4 * b4; t += v5 * b5; t += v6 * b6; t += v7 * b7;
            g0[l] = s;
            g1[l] = t;
        }
    }
}

#if LUMVARA_OVERLOAD_X86
// All of a channel's gate sums stay in registers over the whole unit loop (at most 9 + 9 of the 32 vectors):
// per unit two broadcasts, one load per vector of the row and two fused multiply-adds on it.
template <int N>
__attribute__ ((target ("avx512f"))) void productAvx512 (const OverloadNetwork& net, const float* d0, const float* d1,
                                                        float* g0, float* g1) noexcept
{
    const int h = net.model->hidden;
    // Small models are bound by the chain of additions rather than by throughput: there even and odd units
    // go to separate sums, halving the chain.
    constexpr std::size_t chains = N <= 6 ? 2 : 1;
    __m512 s[chains][(size_t) N], t[chains][(size_t) N];
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i)
    {
        s[0][i] = t[0][i] = _mm512_load_ps (net.restGates + 16 * i);
        if constexpr (chains == 2)
            s[1][i] = t[1][i] = _mm512_setzero_ps();
    }
    const float* w = net.recurrent;
    for (int j = 0; j < h; j += (int) chains)
    {
#pragma GCC unroll 2
        for (std::size_t k = 0; k < chains; ++k, w += 16 * N)
        {
            const __m512 a = _mm512_set1_ps (d0[(std::size_t) j + k]), b = _mm512_set1_ps (d1[(std::size_t) j + k]);
#pragma GCC unroll 16
            for (int i = 0; i < N; ++i)
            {
                const __m512 v = _mm512_load_ps (w + 16 * i);
                s[k][i] = _mm512_fmadd_ps (v, a, s[k][i]);
                t[k][i] = _mm512_fmadd_ps (v, b, t[k][i]);
            }
        }
    }
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i)
    {
        if constexpr (chains == 2)
        {
            s[0][i] = _mm512_add_ps (s[0][i], s[1][i]);
            t[0][i] = _mm512_add_ps (t[0][i], t[1][i]);
        }
        _mm512_store_ps (g0 + 16 * i, s[0][i]);
        _mm512_store_ps (g1 + 16 * i, t[0][i]);
    }
}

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
struct PickAvx512
{
    static Product get() noexcept { return productAvx512<N>; }
};
template <int N>
struct PickAvx2
{
    static Product get() noexcept { return productAvx2<N>; }
};
static_assert (OverloadNetwork::maxVectors == 9);

// fastExp, fastSigmoid and fastTanh sixteen at a time: the same series, with fused steps, and the divisions as a
// refined reciprocal (within 2^-23 relative); each result within a few float steps of the plain one.
__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 expAvx512 (__m512 x) noexcept
{
    x = _mm512_min_ps (_mm512_max_ps (x, _mm512_set1_ps (-87.0f)), _mm512_set1_ps (87.0f));
    const __m512 a = _mm512_mul_ps (x, _mm512_set1_ps (1.442695f));
    const __m512 n = _mm512_roundscale_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_sub_ps (a, n);
    // In pairs (Estrin), so the series costs three dependent steps instead of six.
    const __m512 f2 = _mm512_mul_ps (f, f), f4 = _mm512_mul_ps (f2, f2);
    const __m512 p01 = _mm512_fmadd_ps (_mm512_set1_ps (0.6931472f), f, _mm512_set1_ps (1.0f));
    const __m512 p23 = _mm512_fmadd_ps (_mm512_set1_ps (0.05550411f), f, _mm512_set1_ps (0.2402265f));
    const __m512 p45 = _mm512_fmadd_ps (_mm512_set1_ps (0.0013333558f), f, _mm512_set1_ps (0.009618129f));
    const __m512 p46 = _mm512_fmadd_ps (_mm512_set1_ps (0.0001540353f), f2, p45);
    const __m512 p = _mm512_fmadd_ps (p46, f4, _mm512_fmadd_ps (p23, f2, p01));
    const __m512i e = _mm512_slli_epi32 (_mm512_cvtps_epi32 (n), 23);
    return _mm512_castsi512_ps (_mm512_add_epi32 (_mm512_castps_si512 (p), e));
}

// 1 / d for d in [1, 2]: the 14-bit estimate and one Newton step.
__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 reciprocalAvx512 (__m512 d) noexcept
{
    const __m512 r = _mm512_rcp14_ps (d);
    return _mm512_fmadd_ps (_mm512_fnmadd_ps (d, r, _mm512_set1_ps (1.0f)), r, r);
}

__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 sigmoidAvx512 (__m512 x) noexcept
{
    const __m512 e = expAvx512 (_mm512_sub_ps (_mm512_setzero_ps(), x));
    return reciprocalAvx512 (_mm512_add_ps (_mm512_set1_ps (1.0f), e));
}

__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 tanhAvx512 (__m512 x) noexcept
{
    const __m512i signBit = _mm512_set1_epi32 (std::numeric_limits<std::int32_t>::min());
    const __m512i bits = _mm512_castps_si512 (x);
    const __m512 magnitude = _mm512_castsi512_ps (_mm512_andnot_si512 (signBit, bits));
    const __m512 e = expAvx512 (_mm512_mul_ps (magnitude, _mm512_set1_ps (-2.0f)));
    const __m512 t = _mm512_mul_ps (_mm512_sub_ps (_mm512_set1_ps (1.0f), e),
                                    reciprocalAvx512 (_mm512_add_ps (_mm512_set1_ps (1.0f), e)));
    return _mm512_castsi512_ps (_mm512_or_si512 (_mm512_castps_si512 (t), _mm512_and_si512 (signBit, bits)));
}

__attribute__ ((target ("arch=x86-64-v4"))) inline __m512 loadLanes (__mmask16 lanes, const float* p) noexcept
{
    return _mm512_maskz_loadu_ps (lanes, p);
}

__attribute__ ((target ("arch=x86-64-v4"))) inline void finishStepAvx512 (const OverloadWeights& m,
                                                                         const float* drift, HiddenStateRing* rings,
                                                                         float* outputs, int channels,
                                                                         StepScratch& s) noexcept
{
    const int h = m.hidden;
    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[c];
        const int next = (ring.index + 1) & 7;
        float* out = ring.slots[(size_t) next].data();
        const float* gi = s.gi[c];
        const float* gh = s.gh[c];
        __m512 y = _mm512_setzero_ps();
        for (int k = 0; k < h; k += 16)
        {
            // Lanes past H load and store nothing, and add 0 to the read-out.
            const auto lanes = (__mmask16) (h - k >= 16 ? 0xffff : (1u << (h - k)) - 1u);
            const __m512 r = sigmoidAvx512 (_mm512_add_ps (loadLanes (lanes, gh + k), loadLanes (lanes, gi + k)));
            const __m512 z = sigmoidAvx512 (_mm512_add_ps (loadLanes (lanes, gh + h + k), loadLanes (lanes, gi + h + k)));
            const __m512 n = tanhAvx512 (_mm512_fmadd_ps (r, loadLanes (lanes, gh + 2 * h + k), loadLanes (lanes, gi + 2 * h + k)));
            // n (1 - z) + z previous
            const __m512 updated = _mm512_fmadd_ps (z, _mm512_sub_ps (loadLanes (lanes, s.hp[c] + k), n), n);
            const __m512 state = _mm512_sub_ps (updated, loadLanes (lanes, drift + k));
            _mm512_mask_storeu_ps (out + k, lanes, state);
            y = _mm512_fmadd_ps (_mm512_sub_ps (state, loadLanes (lanes, m.rest + k)), loadLanes (lanes, m.output + k), y);
        }
        ring.index = next;
        outputs[c] = _mm512_reduce_add_ps (y);
    }
}
#endif

template <bool fastGates>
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
#if LUMVARA_OVERLOAD_X86
    if constexpr (fastGates)
    {
        finishStepAvx512 (m, drift, rings, outputs, channels, s);
        return;
    }
#endif
    finishStep (m, drift, rings, outputs, channels, s);
}

// One copy of the whole step per instruction set, so the gate loops vectorise as wide as the products.
void stepPortable (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                   float* outputs, int channels) noexcept
{
    stepFast<false> (net, OverloadKernel::portable, productPortable, hiddenDelay, rings, inputs, outputs, channels);
}

#if LUMVARA_OVERLOAD_X86
__attribute__ ((target ("arch=x86-64-v3"))) void stepAvx2 (const OverloadNetwork& net, float hiddenDelay,
                                                          HiddenStateRing* rings, const float* inputs,
                                                          float* outputs, int channels) noexcept
{
    stepFast<false> (net, OverloadKernel::avx2, pickProduct<PickAvx2> (net.vectors), hiddenDelay, rings, inputs,
                     outputs, channels);
}

__attribute__ ((target ("arch=x86-64-v4"))) void stepAvx512 (const OverloadNetwork& net, float hiddenDelay,
                                                            HiddenStateRing* rings, const float* inputs,
                                                            float* outputs, int channels) noexcept
{
    stepFast<true> (net, OverloadKernel::avx512, pickProduct<PickAvx512> (net.vectors), hiddenDelay, rings, inputs,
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
    alignas (64) float pool[maxHidden * paddedRows * overloadStyles] {};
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
        case OverloadKernel::avx512: stepAvx512 (net, hiddenDelay, rings, inputs, outputs, channels); return;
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

//==============================================================================
void stepOverloadNetwork (const OverloadWeights& m, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                          float* outputs, int channels) noexcept
{
    const int h = m.hidden;
    const int rows = 3 * h;
    channels = std::min (channels, 2);
    StepScratch s;
    readStateAndInputs<false> (m, hiddenDelay, rings, inputs, channels, s);
    for (int c = 0; c < channels; ++c)
        std::copy (m.recurrentBias, m.recurrentBias + rows, s.gh[c]);

    // Hidden units outside, gate rows inside: each recurrent row is loaded once for both channels. Eight units
    // per pass keep the sums in registers; they are still added unit by unit in order, so every grouping gives
    // the same bits. (H is a multiple of 8.)
    static_assert (maxHidden % 8 == 0);
    if (channels < 2)
    {
        // A mono block runs the second lane on a copy of the first and ignores it.
        std::copy (s.hp[0], s.hp[0] + h, s.hp[1]);
        std::copy (s.gh[0], s.gh[0] + rows, s.gh[1]);
    }
    float* __restrict g0 = s.gh[0];
    float* __restrict g1 = s.gh[1];
    for (int j = 0; j < h; j += 8)
    {
        const float* w = m.recurrent + j * rows;
        const float a0 = s.hp[0][j], a1 = s.hp[0][j + 1], a2 = s.hp[0][j + 2], a3 = s.hp[0][j + 3];
        const float a4 = s.hp[0][j + 4], a5 = s.hp[0][j + 5], a6 = s.hp[0][j + 6], a7 = s.hp[0][j + 7];
        const float b0 = s.hp[1][j], b1 = s.hp[1][j + 1], b2 = s.hp[1][j + 2], b3 = s.hp[1][j + 3];
        const float b4 = s.hp[1][j + 4], b5 = s.hp[1][j + 5], b6 = s.hp[1][j + 6], b7 = s.hp[1][j + 7];
        for (int l = 0; l < rows; ++l)
        {
            const float v0 = w[l], v1 = w[rows + l], v2 = w[2 * rows + l], v3 = w[3 * rows + l];
            const float v4 = w[4 * rows + l], v5 = w[5 * rows + l], v6 = w[6 * rows + l], v7 = w[7 * rows + l];
            float s0 = g0[l];
            s0 += v0 * a0; s0 += v1 * a1; s0 += v2 * a2; s0 += v3 * a3;
            s0 += v4 * a4; s0 += v5 * a5; s0 += v6 * a6; s0 += v7 * a7;
            float t0 = g1[l];
            t0 += v0 * b0; t0 += v1 * b1; t0 += v2 * b2; t0 += v3 * b3;
            t0 += v4 * b4; t0 += v5 * b5; t0 += v6 * b6; t0 += v7 * b7;
            g0[l] = s0;
            g1[l] = t0;
        }
    }
    static constexpr float noDrift[maxHidden] {};
    finishStep (m, noDrift, rings, outputs, channels, s);
}
} // namespace lumvar
