#include "effects/character/OverloadNetwork.h"
#include "effects/character/OverloadNetworkStep.h"

#include <algorithm>

namespace lumvar
{
using namespace overloadstep;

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
