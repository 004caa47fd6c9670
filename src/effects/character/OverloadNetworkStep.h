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
} // namespace lumvar::overloadstep
