#include "effects/character/OverloadNetwork.h"

#include <algorithm>

namespace lumvar
{
void HiddenStateRing::setToRest (const OverloadWeights& m) noexcept
{
    *this = {};
    for (auto& slot : slots)
        std::copy (m.rest, m.rest + m.hidden, slot.begin());
}

// The products and gate loops vectorise; on x86-64 a wider clone is picked at load time where the processor has
// it. Contraction into fused multiply-adds is off for this file (see CMakeLists.txt), so every clone gives the
// same bits and the rest states stay exact fixed points. The clone's resolver runs before a sanitizer's runtime is
// up, so sanitized builds keep the one default version.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__)
__attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif
void stepOverloadNetwork (const OverloadWeights& m, float hiddenDelay, HiddenStateRing* rings, const float* inputs,
                          float* outputs, int channels) noexcept
{
    const int h = m.hidden;
    const int rows = 3 * h;
    alignas (32) float hp[2][maxHidden];
    alignas (32) float gi[2][3 * maxHidden];
    alignas (32) float gh[2][3 * maxHidden];
    channels = std::min (channels, 2);

    for (int c = 0; c < channels; ++c)
    {
        const auto& ring = rings[c];
        if (hiddenDelay <= 1.0f)
        {
            std::copy (ring.slots[(size_t) ring.index].begin(), ring.slots[(size_t) ring.index].begin() + h, hp[c]);
        }
        else
        {
            const int k = (int) hiddenDelay;
            const float f = hiddenDelay - (float) k;
            const auto& a = ring.slots[(size_t) ((ring.index + 1 - k) & 7)];
            const auto& b = ring.slots[(size_t) ((ring.index - k) & 7)];
            for (int j = 0; j < h; ++j)
                hp[c][j] = a[(size_t) j] + (b[(size_t) j] - a[(size_t) j]) * f;
        }

        float u0, u1;
        overloadFeatures (inputs[c], u0, u1);
        for (int l = 0; l < rows; ++l)
        {
            gi[c][l] = (u0 * m.input[2 * l] + m.inputBias[l]) + u1 * m.input[2 * l + 1];
            gh[c][l] = m.recurrentBias[l];
        }
    }

    // Hidden units outside, gate rows inside: each recurrent row is loaded once for both channels. Eight units
    // per pass keep the sums in registers; they are still added unit by unit in order, so every grouping gives
    // the same bits. (H is a multiple of 8.)
    static_assert (maxHidden % 8 == 0);
    if (channels < 2)
    {
        // A mono block runs the second lane on a copy of the first and ignores it.
        std::copy (hp[0], hp[0] + h, hp[1]);
        std::copy (gh[0], gh[0] + rows, gh[1]);
    }
    float* __restrict g0 = gh[0];
    float* __restrict g1 = gh[1];
    for (int j = 0; j < h; j += 8)
    {
        const float* w = m.recurrent + j * rows;
        const float a0 = hp[0][j], a1 = hp[0][j + 1], a2 = hp[0][j + 2], a3 = hp[0][j + 3];
        const float a4 = hp[0][j + 4], a5 = hp[0][j + 5], a6 = hp[0][j + 6], a7 = hp[0][j + 7];
        const float b0 = hp[1][j], b1 = hp[1][j + 1], b2 = hp[1][j + 2], b3 = hp[1][j + 3];
        const float b4 = hp[1][j + 4], b5 = hp[1][j + 5], b6 = hp[1][j + 6], b7 = hp[1][j + 7];
        for (int l = 0; l < rows; ++l)
        {
            const float v0 = w[l], v1 = w[rows + l], v2 = w[2 * rows + l], v3 = w[3 * rows + l];
            const float v4 = w[4 * rows + l], v5 = w[5 * rows + l], v6 = w[6 * rows + l], v7 = w[7 * rows + l];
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

    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[c];
        const int next = (ring.index + 1) & 7;
        float* out = ring.slots[(size_t) next].data();
        const float* gih = gi[c];
        const float* ghh = gh[c];
        const float* previous = hp[c];
        // Reset gates r (0..H-1) and update gates z (H..2H-1), then the candidate; plain loops over arrays so
        // that each one vectorises.
        alignas (32) float gate[2 * maxHidden];
        alignas (32) float candidate[maxHidden];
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
} // namespace lumvar
