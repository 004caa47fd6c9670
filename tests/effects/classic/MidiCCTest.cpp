/*
 * Checks which controller messages the effect writes and when: one goes out after a prepare or
 * reset, and then when the rounded and clamped channel, number or value differs from what was last
 * sent. What a call to renderOnce returns therefore depends on the calls before it, so the order
 * of the steps in both tests matters.
 */
#include "effects/classic/MidiCC.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct Sent
{
    int status, number, value, position;
};

std::vector<Sent> events (const juce::MidiBuffer& midi)
{
    std::vector<Sent> out;
    for (const auto m : midi)
    {
        const auto* d = m.data;
        // Reads three bytes per message, the length of a controller message, so it suits buffers
        // that hold nothing shorter.
        out.push_back ({ d[0], d[1], d[2], m.samplePosition });
    }
    return out;
}

std::vector<Sent> renderOnce (MidiCC& cc, int position = 0)
{
    juce::MidiBuffer midi;
    cc.renderMidi (midi, position);
    return events (midi);
}
} // namespace

TEST (MidiCC, SendsOnceAfterPrepareAndAgainOnlyOnChangeOrReset)
{
    EffectRig rig (pid::midicc);
    auto cc = rig.make<MidiCC>();

    auto first = renderOnce (*cc, 37);
    ASSERT_EQ (first.size(), 1u);
    // 0xb0 is a control change on channel 1; the low four bits hold the channel counted from zero.
    EXPECT_EQ (first[0].status, 0xb0);
    EXPECT_EQ (first[0].number, 1);
    EXPECT_EQ (first[0].value, 0);
    EXPECT_EQ (first[0].position, 37);
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE (renderOnce (*cc).empty());

    // A new number is enough to send, even though the value stays 0.
    rig.set ("number", 7.0f);
    auto renumbered = renderOnce (*cc);
    ASSERT_EQ (renumbered.size(), 1u);
    EXPECT_EQ (renumbered[0].number, 7);
    EXPECT_EQ (renumbered[0].value, 0);

    cc->reset();
    EXPECT_EQ (renderOnce (*cc).size(), 1u);

    // The audio passes unchanged.
    juce::AudioBuffer<float> audio (2, 16);
    audio.setSample (0, 3, 0.5f);
    cc->process (audio);
    EXPECT_EQ (audio.getSample (0, 3), 0.5f);
}

TEST (MidiCC, ModulatedValuesRoundHalfToEvenAndClamp)
{
    EffectRig rig (pid::midicc);
    auto cc = rig.make<MidiCC>();
    // Out-of-range results are held at the nearest limit: 127.6 rounds to 128 and goes out as 127,
    // and channel 0.3 rounds to 0 and goes out as channel 1, status 0xb0.
    struct Case { const char* param; float value; bool sends; int status, number, data; };
    // Each row follows the one before it; the value column holds what the message carries.
    const Case cases[] = {
        { "value", 63.4f, true, 0xb0, 1, 63 },
        { "value", 63.6f, true, 0xb0, 1, 64 },
        { "value", 64.4f, false, 0, 0, 0 },
        { "value", 63.5f, false, 0, 0, 0 },   // the tie goes to the even neighbour, 64
        { "value", 127.6f, true, 0xb0, 1, 127 },
        { "value", -3.0f, true, 0xb0, 1, 0 },
        { "channel", 16.0f, true, 0xbf, 1, 0 },
        { "channel", 0.3f, true, 0xb0, 1, 0 },
        { "number", 200.0f, true, 0xb0, 127, 0 },
    };
    // Takes the message due after prepare, so that the first row is judged as a change from value
    // 0.
    renderOnce (*cc);
    for (const auto& c : cases)
    {
        rig.modulate (c.param, c.value);
        const auto sent = renderOnce (*cc);
        ASSERT_EQ (sent.size(), c.sends ? 1u : 0u) << c.param << " " << c.value;
        if (c.sends)
        {
            EXPECT_EQ (sent[0].status, c.status) << c.param << " " << c.value;
            EXPECT_EQ (sent[0].number, c.number) << c.param << " " << c.value;
            EXPECT_EQ (sent[0].value, c.data) << c.param << " " << c.value;
        }
    }
}
