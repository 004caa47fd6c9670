/*
 * Drives the processor with real audio blocks and compares the output, the latency told to the
 * host and a few public fields with exact expectations. Where latency matters, the effect factory
 * is overridden so that chosen types become plain delays, which makes the arrival sample of an
 * impulse predictable. Parameter changes take effect through an asynchronous rebuild, so a test
 * sets parameters, pumps messages, and only then renders and measures. The override is
 * process-wide state and is declared before the rig, so it outlives the processor that uses it.
 * One test runs audio on its own thread while this thread rebuilds, and BandFollower is tested
 * without a processor.
 */
#include "effects/EffectFactory.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"
#include "support/TestEffects.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Places test effects through the factory while alive: each listed type becomes a pure delay. */
struct FactoryOverride
{
    // Hold one of these at a time: the destructor clears the override and does not bring back an
    // earlier one. The map and gain are captured by value, so a temporary map may be passed in.
    explicit FactoryOverride (std::map<int, int> latencyByType, float gain = 1.0f)
    {
        setEffectFactoryOverride ([latencyByType, gain] (int type, const juce::String&, ModulationEngine&,
                                                         const TempoProvider&) -> std::unique_ptr<Effect>
        {
            const auto it = latencyByType.find (type);
            // A type missing from the map yields a null effect, even if the real factory could
            // make one, so a test must list the types it expects to hear.
            if (it == latencyByType.end())
                return {};
            return std::make_unique<DelayingEffect> (it->second, gain);
        });
    }
    ~FactoryOverride() { setEffectFactoryOverride (nullptr); }
};

/** A play head that reports whatever the test puts in it. */
struct FakePlayHead : juce::AudioPlayHead
{
    // An empty value stands for a host that gives no position at all, which is a different case
    // from a position with bad fields.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// Brings the rig to a steady state after parameter changes. The pump comes first so that the
// silence already runs through the rebuilt graph, and ramps end before a test compares exact
// samples.
void settle (ProcessorRig& rig)
{
    pumpMessages (30); // the asynchronous rebuild
    rig.render (makeSignal (Signal::silence, 4096, rig.sampleRate())); // input-gain ramp
}
} // namespace

TEST (AudioPath, LatencyOfTheGraphIsReportedAndAlignedInBypass)
{
    FactoryOverride factory (std::map<int, int> { { (int) pid::delay, 300 } });
    ProcessorRig rig;
    // Slot 0 is emptied so that the 300 samples of slot 1 are the whole latency.
    rig.set ("slot.0.type", 0.0f);
    rig.set ("slot.1.type", (float) pid::delay);
    settle (rig);
    EXPECT_EQ (rig.processor().getLatencySamples(), 300);

    const auto click = makeSignal (Signal::impulse, 2048, rig.sampleRate(), 0.0, 1.0f);
    auto out = rig.render (click);
    // Exact equality is possible because the test effect is a delay with gain 1: the click at
    // sample 0 comes out at sample 300 unscaled.
    EXPECT_EQ (out.getSample (0, 300), 1.0f);

    rig.set ("bypass", 1.0f);
    out = rig.render (click);
    EXPECT_EQ (out.getSample (0, 300), 1.0f);
    // A bypass that skipped the delay would put the click at sample 0, inside this range.
    EXPECT_EQ (out.getMagnitude (0, 0, 300), 0.0f);

    // The host's bypass takes the same aligned path.
    rig.set ("bypass", 0.0f);
    auto buffer = click;
    // Keeps the first 512 samples, click included. The block must be longer than 300 samples, or
    // the delayed click would fall outside it.
    buffer.setSize (2, 512, true);
    juce::MidiBuffer midi;
    rig.processor().processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 300), 1.0f);
}

TEST (AudioPath, InputGainAndSilence)
{
    ProcessorRig rig;
    rig.set ("slot.0.type", 0.0f);
    rig.set ("input_gain", -24.0f);
    settle (rig);
    const auto sine = makeSignal (Signal::sine, 4096, rig.sampleRate(), 1000.0, 0.5f);
    auto out = rig.render (sine);
    // Dividing the peak by the sine's amplitude leaves the gain alone: -24 dB is 10^(-1.2), about
    // 0.063, so the peak itself is near 0.032.
    EXPECT_NEAR (peak (out, 0) / 0.5f, std::pow (10.0f, -24.0f / 20.0f), 1e-3f);

    const float inLoud = rig.processor().inputLoudness;
    rig.render (makeSignal (Signal::silence, 1024, rig.sampleRate()));
    EXPECT_EQ (rig.processor().inputLoudness.load(), inLoud); // silence leaves the followers alone
}

TEST (AudioPath, SceneSelectMidiCutsSubBlocksAndIsNeverEchoed)
{
    // A scene of -1 means that the message selects nothing. The notes map by subtracting 36, so 38
    // gives scene 2 and 43 gives scene 7, while 35 and 44 lie just outside. A note-on with
    // velocity 0 counts as a note-off in MIDI and is ignored. Program numbers map directly, and
    // the channel plays no part in these cases.
    struct Case { juce::MidiMessage message; int scene; };
    const Case cases[] = {
        { juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 2 },
        { juce::MidiMessage::noteOn (16, 43, (juce::uint8) 1), 7 },
        { juce::MidiMessage::noteOn (1, 38, (juce::uint8) 0), -1 },
        { juce::MidiMessage::noteOn (1, 44, (juce::uint8) 100), -1 },
        { juce::MidiMessage::noteOn (1, 35, (juce::uint8) 100), -1 },
        { juce::MidiMessage::programChange (3, 7), 7 },
        { juce::MidiMessage::programChange (3, 9), -1 },
        { juce::MidiMessage::controllerEvent (1, 7, 100), -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LumvarAudioProcessor::sceneFromMidi (c.message), c.scene) << c.message.getDescription();

    ProcessorRig rig;
    auto& p = rig.processor();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.lastSubBlockCount, 1);

    // Only note 43 is a scene message, so the block is cut once, at sample 100, into 0 to 99 and
    // 100 to 511. Note 44 and the controller add no cuts, which is why the count is 2 and not 4.
    midi.addEvent (juce::MidiMessage::noteOn (1, 43, (juce::uint8) 90), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 44, (juce::uint8) 90), 200);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 300);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.lastSubBlockCount, 2);
    EXPECT_EQ (p.modulation.getSequencer().getSelectedScene(), 7);
    // The buffer must come back empty of all three events, including the two that selected
    // nothing.
    EXPECT_TRUE (midi.isEmpty());
}

TEST (AudioPath, RecycleFeedsBackLimitedAudioInShortSubBlocks)
{
    // Zero latency keeps the effect from adding to the 32-sample feedback distance measured below.
    FactoryOverride factory (std::map<int, int> { { (int) pid::filterclean, 0 } });
    ProcessorRig rig;
    rig.set ("master.recycle", 70.0f);
    settle (rig);
    rig.render (makeSignal (Signal::silence, 48128, rig.sampleRate())); // the amount ramps in over 50 ms

    // A click comes back every 32 samples, each time scaled by 0.7.
    const auto click = makeSignal (Signal::impulse, 512, rig.sampleRate(), 0.0, 1.0f);
    const auto out = rig.render (click);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 32), 0.7f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 64), 0.49f, 1e-6f);
    // Silence one sample before the first repeat pins the distance at 32 and rules out a smeared
    // echo.
    EXPECT_EQ (out.getSample (0, 31), 0.0f);
    EXPECT_EQ (rig.processor().lastSubBlockCount, 512 / 32);

    // The amount is capped at 0.7 whatever the parameter says, and clears when recycle stops.
    rig.set ("master.recycle", 0.0f);
    // The long silence lets the amount ramp down and the loop run empty, so the next block can be
    // compared with exact zero.
    rig.render (makeSignal (Signal::silence, 48000, rig.sampleRate()));
    const auto quiet = rig.render (makeSignal (Signal::silence, 512, rig.sampleRate()));
    EXPECT_EQ (quiet.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (rig.processor().lastSubBlockCount, 1);
}

TEST (AudioPath, HostTransportIsSanitised)
{
    ProcessorRig rig;
    auto& p = rig.processor();
    FakePlayHead head;
    p.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    struct Case { double bpm; double ppq; int numerator; double wantBpm; bool wantValid; double wantBeats; };
    // The rows run in order on one processor and build on each other: 133 BPM from the first row
    // is what the later rows must keep when their tempo is NaN, huge or negative. A bad numerator
    // instead falls back to 4, not to the earlier 3. Each field is judged on its own, so the last
    // row rejects its tempo yet accepts its position and its 7 beats.
    const Case cases[] = {
        { 133.0, 16.0, 3, 133.0, true, 3.0 },
        { std::nan (""), std::numeric_limits<double>::infinity(), 0, 133.0, false, 4.0 },
        { 1.0e12, -1.0e300, 4000, 133.0, false, 4.0 },
        { -5.0, 4.5, 7, 133.0, true, 7.0 },
    };
    for (const auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (c.bpm);
        info.setPpqPosition (c.ppq);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });
        info.setIsPlaying (true);
        head.position = info;
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.tempo.bpm.load(), c.wantBpm);
        EXPECT_EQ (p.tempo.ppqValid.load(), c.wantValid);
        // Checked for rejected positions too: a reader that ignores the valid flag must still find
        // a finite number.
        EXPECT_TRUE (std::isfinite (p.tempo.ppq.load()));
        EXPECT_EQ (p.tempo.beatsPerBar.load(), c.wantBeats);
    }
    // The last row left the position valid, so this shows that losing it clears the flag while the
    // tempo stays.
    head.position = {};
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.tempo.ppqValid.load());
    EXPECT_EQ (p.tempo.bpm.load(), 133.0);
    // The head is declared after the rig and is destroyed first, so the processor must let go of
    // its pointer here.
    p.setPlayHead (nullptr);
}

TEST (AudioPath, OneRebuildForManyChangesAndNoneAfterDestruction)
{
    // The two delays sit in series, so the reported latency below is their sum, 10 + 20 = 30.
    FactoryOverride factory (std::map<int, int> { { (int) pid::delay, 10 }, { (int) pid::reverb, 20 } });
    {
        ProcessorRig rig;
        rig.set ("slot.0.type", 0.0f);
        rig.set ("slot.2.type", (float) pid::delay);
        rig.set ("route.2.branch", 1.0f);
        rig.set ("slot.5.type", (float) pid::reverb);
        // All four changes are made before messages run, so the graph inspected next must reflect
        // them together.
        pumpMessages (30);
        auto* core = rig.processor().graph.getCurrent();
        ASSERT_EQ (core->nodes.size(), 2u);
        EXPECT_EQ (rig.processor().getLatencySamples(), 30);
        // A rebuild still pending when the processor goes away must never run.
        rig.set ("slot.3.type", (float) pid::delay);
    }
    // Pumps after the rig is gone, while the factory override still lives: a callback left in the
    // queue would run here and touch a destroyed processor.
    pumpMessages (30);
}

TEST (BandFollower, CornersAndMakeup)
{
    struct Case { float centre, width; double rate; float high, low, makeupDb; };
    // Half the width lies on each side of 1.07 times the centre. For 5 Hz and 2 octaves that is
    // 5.35 / 2 = 2.675, raised to the 10 Hz floor, and 5.35 * 2 = 10.7. For 20000 Hz the upper
    // corner would be 42800 and stops at 0.45 of the rate, 19845. A width of 0.05 acts like 0.1,
    // and 7 octaves gives 3.5 each way without makeup gain.
    const Case cases[] = {
        { 5.0f, 2.0f, 44100.0, 10.0f, 10.7f, 2.75f },
        { 20000.0f, 2.0f, 44100.0, 10700.0f, 19845.0f, 2.75f },
        { 1000.0f, 0.05f, 44100.0, 1070.0f / std::pow (2.0f, 0.05f), 1070.0f * std::pow (2.0f, 0.05f), 2.75f },
        { 1000.0f, 7.0f, 48000.0, 1070.0f / std::pow (2.0f, 3.5f), 1070.0f * std::pow (2.0f, 3.5f), 0.0f },
    };
    for (const auto& c : cases)
    {
        BandFollower band;
        band.prepare (c.rate);
        band.setBand (c.centre, c.width);
        EXPECT_NEAR (band.getHighPassCorner(), c.high, 0.01f) << c.centre;
        EXPECT_NEAR (band.getLowPassCorner(), c.low, 0.05f) << c.centre;
        EXPECT_NEAR (20.0f * std::log10 (band.getMakeupGain()), c.makeupDb, 1e-4f) << c.width;
    }

    // An unset band passes its input; a set band passes its centre and rejects far-away tones.
    BandFollower band;
    band.prepare (48000.0);
    const auto tone = makeSignal (Signal::sine, 4800, 48000.0, 1000.0, 0.5f);
    EXPECT_NEAR (band.process (tone, 2, 0, 4800), 0.5f, 1e-4f);
    band.setBand (1000.0f, 1.0f);
    // The first half only lets the filters settle, so its result is dropped. The second call
    // carries on at sample 2400 with the same filter state.
    band.process (tone, 2, 0, 2400);
    EXPECT_GT (band.process (tone, 2, 2400, 2400), 0.3f);
    const auto low = makeSignal (Signal::sine, 9600, 48000.0, 40.0, 0.5f);
    band.process (low, 2, 0, 4800);
    EXPECT_LT (band.process (low, 2, 4800, 4800), 0.05f);
}

// In the suite that runs under ThreadSanitizer as well.
TEST (Concurrency, AudioThreadNeverAllocatesWhileTheMessageThreadRebuilds)
{
    FactoryOverride factory (std::map<int, int> { { (int) pid::delay, 64 }, { (int) pid::reverb, 7 }, { (int) pid::eq, 0 } });
    ProcessorRig rig (48000.0, 512);
    auto& p = rig.processor();
    std::atomic<bool> stop { false };
    std::atomic<size_t> allocations { 0 };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (5);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            // Opened after the buffer is filled and read straight after processBlock, so the count
            // covers the audio call and not the test's own work.
            ScopedAllocationCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.count();
            ++blocks;
        }
    });

    const int types[] = { (int) pid::delay, (int) pid::reverb, (int) pid::eq, 0 };
    for (int round = 0; round < 40; ++round)
    {
        rig.set (slotPrefix (round % numSlots) + "type", (float) types[round % 4]);
        rig.set ("route." + juce::String ((round + 3) % numSlots) + ".branch", (float) (round % 4));
        rig.set ("split.0.mode", (float) (round % 4));
        rig.set ("slot.0.mix", (float) (round * 2 % 100));
        // Lets the queued rebuild run on this thread while the audio thread keeps processing.
        pumpMessages (15);
    }
    stop = true;
    // Join before any check that could leave the test early, because destroying a running
    // std::thread ends the program. Joining also makes the counters final.
    audio.join();
    // Guards against an empty pass: with no blocks processed, zero allocations would prove
    // nothing.
    EXPECT_GT (blocks.load(), 20);
    EXPECT_EQ (allocations.load(), 0u);
}

TEST (AudioPath, BlocksLongerThanPreparedAreProcessedWhole)
{
    FactoryOverride factory (std::map<int, int> { { (int) pid::delay, 100 } });
    ProcessorRig rig (48000.0, 256);
    rig.set ("slot.0.type", (float) pid::delay);
    rig.set ("route.0.branch", 1.0f); // a split, so both the node and the split chunking are exercised
    settle (rig);

    auto buffer = makeSignal (Signal::impulse, 4096, 48000.0, 0.0, 1.0f);
    juce::MidiBuffer midi;
    // Called directly so that all 4096 samples, sixteen times the prepared 256, arrive in one
    // call.
    rig.processor().processBlock (buffer, midi);
    // Copy split of two branches: the delayed branch and the aligned empty branch average back to the click.
    EXPECT_NEAR (buffer.getSample (0, 100), 1.0f, 1e-6f);
    EXPECT_EQ (countNonFinite (buffer), 0);
}

TEST (AudioPath, MasterLatencyIsReportedAndTheDryMixStaysAligned)
{
    FactoryOverride factory (std::map<int, int> { { (int) pid::delay, 300 } });
    struct Case { double rate; bool lowLatency; int master; };
    // The master latency matches 2 ms in whole samples: 88.2 becomes 88 at 44100 Hz, and 48000 Hz
    // gives 96. The last two rows differ only in the low-latency switch, which brings it to 0.
    for (const auto& c : { Case { 44100.0, false, 88 }, Case { 48000.0, false, 96 }, Case { 48000.0, true, 0 } })
    {
        ProcessorRig rig (c.rate, 512);
        auto& p = rig.processor();
        rig.set ("slot.0.type", (float) pid::delay);
        rig.set ("master.comp.on", 1.0f);
        rig.set ("master.mix", 0.0f);
        p.setLowLatency (c.lowLatency);
        pumpMessages (40);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), 300 + c.master) << c.rate;
        settle (rig);

        // Master mix 0: the dry input, delayed by exactly what the host is told.
        const auto click = makeSignal (Signal::impulse, 4096, c.rate, 0.0, 0.5f);
        const auto out = rig.render (click);
        EXPECT_NEAR (out.getSample (0, 300 + c.master), 0.5f, 1e-6f) << c.rate;
        EXPECT_LT (out.getMagnitude (0, 0, 300 + c.master), 1e-6f) << c.rate;
    }
}
