#pragma once

// The parts of a network step that the plain form and the fast one share, for their two source files only.

#include "effects/character/OverloadNetwork.h"

#include <algorithm>

namespace lumvar::overloadstep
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
// Row l's feature weights are w0[l x step] and w1[l x step]: the weights' own interleaved order, or the fast form's
// two separate rows, which loads without shuffles.
template <bool fastFeatures>
inline __attribute__ ((always_inline)) void readStateAndInputs (const OverloadWeights& m, float hiddenDelay,
                                                                 const HiddenStateRing* rings, const float* inputs,
                                                                 int channels, StepScratch& s, const float* w0,
                                                                 const float* w1, int step) noexcept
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
            s.gi[c][l] = (u0 * w0[step * l] + m.inputBias[l]) + u1 * w1[step * l];
    }
}

// g[c][l] += sum over units j of w[j x stride + l] x x[c][j], for both channels at once. Hidden units outside, gate
// rows inside: each recurrent row is loaded once for both channels. Eight units per pass keep the sums in
// registers; they are still added unit by unit in order, so every grouping gives the same bits. (H is a multiple
// of 8.)
inline __attribute__ ((always_inline)) void accumulateUnits (const float* recurrent, int stride, int rows, int h,
                                                              const float* x0, const float* x1, float* __restrict g0,
                                                              float* __restrict g1) noexcept
{
    static_assert (maxHidden % 8 == 0);
    for (int j = 0; j < h; j += 8)
    {
        const float* w = recurrent + j * stride;
        const float a0 = x0[j], a1 = x0[j + 1], a2 = x0[j + 2], a3 = x0[j + 3];
        const float a4 = x0[j + 4], a5 = x0[j + 5], a6 = x0[j + 6], a7 = x0[j + 7];
        const float b0 = x1[j], b1 = x1[j + 1], b2 = x1[j + 2], b3 = x1[j + 3];
        const float b4 = x1[j + 4], b5 = x1[j + 5], b6 = x1[j + 6], b7 = x1[j + 7];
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

// The gates, the new state and the read-out from the finished gate sums. Elementwise and without contraction
// (see CMakeLists.txt), so every variant gives the same bits from the same sums: the rest state, whose sums are
// the plain form's, stays the fixed point it was settled to. With splitReadout the read-out adds in eight
// interleaved partial sums, a vector's worth, rather than one serial chain: a rounding apart, and still exactly 0
// at rest, where every term is.
inline __attribute__ ((always_inline)) void finishStep (const OverloadWeights& m, const float* drift,
                                                         HiddenStateRing* rings, float* outputs, int channels,
                                                         StepScratch& s, bool splitReadout = false) noexcept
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
        if (splitReadout)
        {
            float part[8] {};
            for (int k = 0; k < h; k += 8)
                for (int q = 0; q < 8; ++q)
                    part[q] += (out[k + q] - m.rest[k + q]) * m.output[k + q];
            y = ((part[0] + part[4]) + (part[1] + part[5])) + ((part[2] + part[6]) + (part[3] + part[7]));
        }
        else
        {
            for (int k = 0; k < h; ++k)
                y += (out[k] - m.rest[k]) * m.output[k];
        }
        ring.index = next;
        outputs[c] = y;
    }
}
} // namespace lumvar::overloadstep
