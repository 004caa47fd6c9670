/*
 * Runs one MIDI effect through the whole processor and looks at what comes out in the block's MIDI
 * buffer. First a constant value is checked for being sent once, then modulation moves it inside
 * blocks to check where the messages are placed. The new effect has to be in the graph before the
 * first block, so messages are pumped until it is.
 */
#include "effects/classic/MidiCC.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
std::vector<std::pair<int, int>> controllerEvents (const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, int>> out;   // position, value
    for (const auto m : midi)
        if (m.getMessage().isController())
            out.emplace_back (m.samplePosition, m.getMessage().getControllerValue());
    return out;
}
} // namespace

// The processor's MIDI output is what its effects emit, each message at the first sample of its sub-block.
TEST (MidiOutput, ControllerMessagesLeaveAtTheirSubBlockOffsets)
{
    ProcessorRig rig (48000.0, 512);
    auto& p = rig.processor();
    rig.set ("slot.0.type", (float) pid::midicc);
    rig.set ("slot.0.midicc.value", 90.0f);
    const auto holdsMidiCC = [&]
    {
        auto* core = p.graph.getCurrent();
        return core != nullptr && core->nodes.size() == 1 && dynamic_cast<MidiCC*> (core->nodes[0].effect.get()) != nullptr;
    };
    ASSERT_TRUE (pumpUntil (holdsMidiCC, 3000));

    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    juce::MidiBuffer midi;
    p.processBlock (audio, midi);
    auto first = controllerEvents (midi);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0], std::make_pair (0, 90));

    // The buffer is both input and output, so the first message has to go or it could be counted
    // again. An unchanged value then sends nothing.
    midi.clear();
    p.processBlock (audio, midi);
    EXPECT_TRUE (controllerEvents (midi).empty());

    // With recycle on the sub-blocks are 32 samples long, so a fast square LFO on the value moves it mid-block.
    rig.set ("master.recycle", 10.0f);
    // At 20 Hz and 48 kHz the square flips about every 1200 samples, no multiple of 512, so
    // changes fall inside blocks.
    rig.set ("lfo0.shape", 4.0f);
    rig.set ("lfo0.rate", 20.0f);
    ModMatrix::Route route;
    route.dest = "slot.0.midicc.value";
    route.targetIndex = p.modulation.targetIndex (route.dest);
    route.amount = -0.5f;
    ASSERT_GE (p.modulation.getMatrix().addRoute (route), 0);
    pumpMessages (20);

    std::vector<std::pair<int, int>> seen;
    for (int b = 0; b < 20; ++b)
    {
        midi.clear();
        p.processBlock (audio, midi);
        for (auto e : controllerEvents (midi))
        {
            EXPECT_EQ (e.first % 32, 0) << e.first;
            // A message at 0 proves nothing about offsets, as the block itself starts there; only
            // later ones count.
            if (e.first != 0)
                seen.push_back (e);
        }
    }
    EXPECT_FALSE (seen.empty());
}
