#include "effects/character/OverloadNetwork.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumvar
{
float fastExp (float x) noexcept
{
    x = std::clamp (x, -87.0f, 87.0f);
    const float a = x * 1.442695f;
    const float n = std::floor (a);
    const float f = a - n;
    const float p = ((((((0.0001540353f * f + 0.0013333558f) * f + 0.009618129f) * f + 0.05550411f) * f
                        + 0.2402265f) * f + 0.6931472f) * f + 1.0f);
    std::int32_t bits;
    std::memcpy (&bits, &p, sizeof (bits));
    bits += (std::int32_t) n * (1 << 23);
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

float fastSigmoid (float x) noexcept { return 1.0f / (1.0f + fastExp (-x)); }

float fastTanh (float x) noexcept
{
    const float e = fastExp (-2.0f * std::abs (x));
    return std::copysign ((1.0f - e) / (1.0f + e), x);
}

void HiddenStateRing::setToRest (const OverloadWeights& m) noexcept
{
    *this = {};
    for (auto& slot : slots)
        std::copy (m.rest, m.rest + m.hidden, slot.begin());
}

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

    // Hidden units outside, gate rows inside: each recurrent row is read once for both channels.
    for (int j = 0; j < h; ++j)
    {
        const float* w = m.recurrent + j * rows;
        for (int c = 0; c < channels; ++c)
        {
            const float s = hp[c][j];
            float* g = gh[c];
            for (int l = 0; l < rows; ++l)
                g[l] += w[l] * s;
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[c];
        const int next = (ring.index + 1) & 7;
        auto& out = ring.slots[(size_t) next];
        // The read-out relative to rest: equal to bias + h . w - rest output by the rest invariant, and exactly 0
        // while the state sits on its (bit-exact) fixed point, so silence stays digital silence.
        float y = 0.0f;
        for (int k = 0; k < h; ++k)
        {
            const float z = fastSigmoid (gh[c][h + k] + gi[c][h + k]);
            const float r = fastSigmoid (gh[c][k] + gi[c][k]);
            const float n = fastTanh (r * gh[c][2 * h + k] + gi[c][2 * h + k]);
            const float state = n * (1.0f - z) + z * hp[c][k];
            out[(size_t) k] = state;
            y += (state - m.rest[k]) * m.output[k];
        }
        ring.index = next;
        outputs[c] = y;
    }
}
} // namespace lumvar
