#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** RMS of channel 0 in consecutive windows. */
std::vector<float> windowLevels (const juce::AudioBuffer<float>& b, int window)
{
    std::vector<float> levels;
    for (int start = 0; start + window <= b.getNumSamples(); start += window)
        levels.push_back (b.getRMSLevel (0, start, window));
    return levels;
}

juce::AudioBuffer<float> renderWithoutAllocating (ProcessorRig& rig, const juce::AudioBuffer<float>& input, size_t& allocations)
{
    auto out = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += rig.blockSize())
    {
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, juce::jmin (rig.blockSize(), out.getNumSamples() - start));
        ScopedAllocationCounter counter;
        rig.processor().processBlock (view, midi);
        allocations += counter.count();
    }
    return out;
}
} // namespace

TEST (ModulationEndToEnd, LfoRouteOnTheFilterCutoffMovesTheLevel)
{
    ProcessorRig rig (48000.0, 256);
    auto& p = rig.processor();
    rig.set ("slot.0.filterclean.cutoff", 1200.0f);
    rig.set ("lfo0.shape", 4.0f); // square: the cutoff jumps between two values
    rig.set ("lfo0.rate", 2.0f);
    pumpMessages (20);
    ModMatrix::Route route;
    route.dest = "slot.0.filterclean.cutoff";
    route.targetIndex = p.modulation.targetIndex (route.dest);
    route.amount = 0.35f;
    ASSERT_GE (p.modulation.getMatrix().addRoute (route), 0);
    rig.render (makeSignal (Signal::silence, 4800, 48000.0));

    size_t allocations = 0;
    const auto out = renderWithoutAllocating (rig, makeSignal (Signal::sine, 96000, 48000.0, 3000.0, 0.5f), allocations);
    EXPECT_EQ (allocations, 0u);

    // A quarter second up, a quarter second down: the 3 kHz tone passes only while the cutoff is raised.
    const auto levels = windowLevels (out, 3000);
    const auto [lo, hi] = std::minmax_element (levels.begin() + 1, levels.end());
    EXPECT_GT (*hi / juce::jmax (*lo, 1e-6f), 4.0f);
}

TEST (ModulationEndToEnd, GateRowOnTheSlotSwitchTurnsTheEffectOnAndOff)
{
    ProcessorRig rig (48000.0, 256);
    auto& p = rig.processor();
    rig.set ("slot.0.filterclean.cutoff", 100.0f); // the effect removes a 5 kHz tone; the dry path keeps it
    pumpMessages (20);
    auto& seq = p.modulation.getSequencer();
    const int row = seq.findRow ("slot.0.enabled");
    ASSERT_EQ (row, 0);
    for (int step = 0; step < 16; ++step)
        seq.setStepValue (row, step, step % 2 == 0 ? 1.0f : 0.0f);
    rig.render (makeSignal (Signal::silence, 4800, 48000.0));

    size_t allocations = 0;
    const auto out = renderWithoutAllocating (rig, makeSignal (Signal::sine, 96000, 48000.0, 5000.0, 0.5f), allocations);
    EXPECT_EQ (allocations, 0u);

    // Sixteenths at 120 BPM last 6000 samples: off steps let the tone through, on steps filter it away.
    const auto levels = windowLevels (out, 1000);
    int loud = 0, quiet = 0;
    for (float level : levels)
    {
        loud += level > 0.25f;
        quiet += level < 0.05f;
    }
    EXPECT_GT (loud, 20);
    EXPECT_GT (quiet, 20);
}
