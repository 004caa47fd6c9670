#include "effects/character/OverloadNetwork.h"

#include <algorithm>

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

// The read position, the features and the input gate sums: the same in every form.
inline __attribute__ ((always_inline)) void readStateAndInputs (const OverloadWeights& m, float hiddenDelay,
                                                                 const HiddenStateRing* rings, const float* inputs,
                                                                 int channels, StepScratch& s) noexcept
{
    const int h = m.hidden;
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

        float u0, u1;
        overloadFeatures (inputs[c], u0, u1);
        for (int l = 0; l < 3 * h; ++l)
            s.gi[c][l] = (u0 * m.input[2 * l] + m.inputBias[l]) + u1 * m.input[2 * l + 1];
    }
}

// The gates, the new state and the read-out from the finished gate sums. Elementwise and without contraction
// (see CMakeLists.txt), so every variant gives the same bits from the same sums: the rest state, whose sums are
// the plain form's, stays the fixed point it was settled to.
inline __attribute__ ((always_inline)) void finishStep (const OverloadWeights& m, HiddenStateRing* rings,
                                                         float* outputs, int channels, StepScratch& s) noexcept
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
            out[k] = candidate[k] * (1.0f - gate[h + k]) + gate[h + k] * previous[k];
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
    __m512 s[(size_t) N], t[(size_t) N];
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i)
        s[i] = t[i] = _mm512_load_ps (net.restGates + 16 * i);
    const float* w = net.recurrent;
    for (int j = 0; j < h; ++j, w += 16 * N)
    {
        const __m512 a = _mm512_set1_ps (d0[j]), b = _mm512_set1_ps (d1[j]);
#pragma GCC unroll 16
        for (int i = 0; i < N; ++i)
        {
            const __m512 v = _mm512_load_ps (w + 16 * i);
            s[i] = _mm512_fmadd_ps (v, a, s[i]);
            t[i] = _mm512_fmadd_ps (v, b, t[i]);
        }
    }
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i)
    {
        _mm512_store_ps (g0 + 16 * i, s[i]);
        _mm512_store_ps (g1 + 16 * i, t[i]);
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
#endif

inline __attribute__ ((always_inline)) void stepFast (const OverloadNetwork& net, Product product, float hiddenDelay,
                                                       HiddenStateRing* rings, const float* inputs, float* outputs,
                                                       int channels) noexcept
{
    const auto& m = *net.model;
    const int h = m.hidden;
    channels = std::min (channels, 2);
    StepScratch s;
    readStateAndInputs (m, hiddenDelay, rings, inputs, channels, s);
    alignas (64) float d[2][maxHidden];
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < h; ++j)
            d[c][j] = s.hp[c][j] - m.rest[j];
    if (channels < 2)
        std::copy (d[0], d[0] + h, d[1]);   // a mono block runs the second lane on a copy and ignores it
    product (net, d[0], d[1], s.gh[0], s.gh[1]);
    finishStep (m, rings, outputs, channels, s);
}

// One copy of the whole step per instruction set, so the gate loops vectorise as wide as the products.
void stepPortable (const OverloadNetwork& net, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                   float* outputs, int channels) noexcept
{
    stepFast (net, productPortable, hiddenDelay, rings, inputs, outputs, channels);
}

#if LUMVARA_OVERLOAD_X86
__attribute__ ((target ("arch=x86-64-v3"))) void stepAvx2 (const OverloadNetwork& net, float hiddenDelay,
                                                          HiddenStateRing* rings, const float* inputs,
                                                          float* outputs, int channels) noexcept
{
    stepFast (net, pickProduct<PickAvx2> (net.vectors), hiddenDelay, rings, inputs, outputs, channels);
}

__attribute__ ((target ("arch=x86-64-v4"))) void stepAvx512 (const OverloadNetwork& net, float hiddenDelay,
                                                            HiddenStateRing* rings, const float* inputs,
                                                            float* outputs, int channels) noexcept
{
    stepFast (net, pickProduct<PickAvx512> (net.vectors), hiddenDelay, rings, inputs, outputs, channels);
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
    }
};

const Prepared prepared;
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
    readStateAndInputs (m, hiddenDelay, rings, inputs, channels, s);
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
    finishStep (m, rings, outputs, channels, s);
}
} // namespace lumvar
