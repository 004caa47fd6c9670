// Wide lanes pass only between inlined calls here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/SectionLanes.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

using namespace lumvar;

namespace
{
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST (SectionLaneChain, EachLaneGivesItsBanksPerSampleValuesAndKeepsTheirState)
{
    // Plain banks on four lanes: an empty lane, chains of different depths over two groups of stages, the first
    // group mixing first- and second-order sections and the second all first-order, and one bank's two channels
    // on two lanes. Every sample and the state left in the banks must be what the banks' own steps give, across
    // runs of different lengths.
    using Bank = SectionBank<float, 2>;
    const SectionDesign designs[] = {
        { 1.02, -1.93, 0.93, -1.93, 0.95 },   // a peak
        { 0.2, 0.2, 0.0, -0.6, 0.0 },         // a one-pole low-pass
        { 0.95, -1.9, 0.95, -1.89, 0.9 },     // a high-pass
        { 0.9, -0.85, 0.0, -0.95, 0.0 },      // a first-order shelf
    };
    constexpr int lanes = 4, depth = 6;
    const int lengths[lanes] = { 0, 5, 6, 6 };
    Bank chained[lanes][depth], reference[lanes][depth];
    for (int l = 0; l < lanes; ++l)
        for (int j = 0; j < depth; ++j)
        {
            const auto& d = j < 4 ? designs[(l + j) % 4] : designs[1 + 2 * ((l + j) % 2)];
            chained[l][j].set (d), reference[l][j].set (d);
        }

    SectionLaneChain<Bank, lanes, 8> chain;
    juce::Random random (7);
    for (int n : { 1, 3, 64, 17, 200 })
    {
        std::vector<FloatLanes4> v ((size_t) n), expected ((size_t) n);
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < lanes; ++l)
                v[(size_t) k][l] = expected[(size_t) k][l] = random.nextFloat() - 0.5f;
        // Lanes 2 and 3 run channels 0 and 1 of the same banks.
        auto channelOf = [] (int l) { return l == 3 ? 1 : 0; };
        auto bankOf = [] (Bank (&banks)[lanes][depth], int l, int j) -> Bank& { return banks[l == 3 ? 2 : l][j]; };
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < lanes; ++l)
                for (int j = 0; j < lengths[l]; ++j)
                    expected[(size_t) k][l] = bankOf (reference, l, j).run (channelOf (l), expected[(size_t) k][l]);

        chain.begin();
        for (int l = 0; l < lanes; ++l)
            for (int j = 0; j < lengths[l]; ++j)
                chain.add (l, bankOf (chained, l, j), channelOf (l));
        chain.run (v.data(), n);

        for (int k = 0; k < n; ++k)
            for (int l = 0; l < lanes; ++l)
                ASSERT_TRUE (sameBits (v[(size_t) k][l], expected[(size_t) k][l])) << "run " << n << " sample " << k << " lane " << l;
        // A first-order stage keeps its zero s2 where the bank's step makes it 0 x - 0 y, a zero of either sign.
        for (int l = 0; l < lanes; ++l)
            for (int j = 0; j < depth; ++j)
                for (int c = 0; c < 2; ++c)
                {
                    ASSERT_TRUE (sameBits (chained[l][j].s1[c], reference[l][j].s1[c])) << l << " " << j << " " << c;
                    ASSERT_EQ (chained[l][j].s2[c], reference[l][j].s2[c]) << l << " " << j << " " << c;
                }
    }
}
