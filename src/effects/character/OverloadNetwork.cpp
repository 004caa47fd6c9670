/*
 * Advances the recurrent network by one sample for up to two channels, straight from the model's
 * own weights.
 */
#include "effects/character/OverloadNetwork.h"
#include "effects/character/OverloadNetworkStep.h"

#include <algorithm>

namespace lumvar
{
using namespace overloadstep;

void HiddenStateRing::setToRest (const OverloadWeights& m) noexcept
{
    *this = {};
    // Every slot, not just the newest, because a hiddenDelay above 1 reads states further back.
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
    // The two features' weights alternate, row l's at input[2 l] and input[2 l + 1], hence the
    // stride of 2.
    readStateAndInputs<false> (m, hiddenDelay, rings, inputs, channels, s, m.input, m.input + 1, 2);
    for (int c = 0; c < channels; ++c)
        std::copy (m.recurrentBias, m.recurrentBias + rows, s.gh[c]);

    if (channels < 2)
    {
        // A mono block runs the second lane on a copy of the first and ignores it.
        std::copy (s.hp[0], s.hp[0] + h, s.hp[1]);
        std::copy (s.gh[0], s.gh[0] + rows, s.gh[1]);
    }
    // The states go in whole rather than less rest, so the sums start from the bare bias.
    accumulateUnits (m.recurrent, rows, rows, h, s.hp[0], s.hp[1], s.gh[0], s.gh[1]);
    static constexpr float noDrift[maxHidden] {};
    finishStep (m, noDrift, rings, outputs, channels, s);
}
} // namespace lumvar
