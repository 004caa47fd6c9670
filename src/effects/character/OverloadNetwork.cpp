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
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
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

    // Hidden units outside, gate rows inside: each recurrent row is read once for both channels. Four units per
    // pass keep the sums in registers; they are still added unit by unit in order. (H is a multiple of 4.)
    for (int j = 0; j < h; j += 4)
    {
        const float* w0 = m.recurrent + j * rows;
        const float* w1 = w0 + rows;
        const float* w2 = w1 + rows;
        const float* w3 = w2 + rows;
        for (int c = 0; c < channels; ++c)
        {
            const float s0 = hp[c][j], s1 = hp[c][j + 1], s2 = hp[c][j + 2], s3 = hp[c][j + 3];
            float* g = gh[c];
            for (int l = 0; l < rows; ++l)
            {
                float sum = g[l];
                sum += w0[l] * s0;
                sum += w1[l] * s1;
                sum += w2[l] * s2;
                sum += w3[l] * s3;
                g[l] = sum;
            }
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
