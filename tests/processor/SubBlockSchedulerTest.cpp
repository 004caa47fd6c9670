#include "effects/EffectFactory.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double samplesPerBeat = 24000.0;   // 120 BPM at 48 kHz; a 1/16 step lasts 6000 samples

/** What an effect saw in one call: one call per sub-block. */
struct Call
{
    int numSamples;
    double ppq;
    int playingScene;
    int step;   // of the playing scene's first row, -1 without rows
};

/** Passes audio and notes down, for every call, what the transport and the sequencer say during it. */
class ProbeEffect : public Effect
{
public:
    ProbeEffect (ModulationEngine& e, const TempoProvider& t, std::vector<Call>& calls) : engine (e), tempo (t), log (calls) {}

    void prepare (double, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>& buffer) override
    {
        auto& sequencer = engine.getSequencer();
        const auto rows = sequencer.playingRows();
        log.push_back ({ buffer.getNumSamples(), tempo.ppq.load(), sequencer.getPlayingScene(),
                         rows.empty() ? -1 : (int) rows.front().playStep });
    }

private:
    ModulationEngine& engine;
    const TempoProvider& tempo;
    std::vector<Call>& log;
};

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

/** A processor at 48 kHz whose slot 0 holds a probe, played by a host running at 120 BPM in 4/4. */
struct ProbedProcessor
{
    explicit ProbedProcessor (double firstPpq) : startPpq (firstPpq)
    {
        calls.reserve (1 << 16);
        setEffectFactoryOverride ([this] (int, const juce::String&, ModulationEngine& engine,
                                          const TempoProvider& tempo) -> std::unique_ptr<Effect>
                                  { return std::make_unique<ProbeEffect> (engine, tempo, calls); });
        rig.set (slotTypeId (0), (float) pid::delay);
        pumpMessages (30);
        rig.processor().setPlayHead (&head);
    }
    ~ProbedProcessor() { setEffectFactoryOverride (nullptr); }

    /** Renders the next block and returns the starts of its sub-blocks, counted from the first block. */
    std::vector<int> block (const juce::MidiBuffer& input = {})
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (startPpq + rendered / samplesPerBeat);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        head.position = info;

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        auto midi = input;
        const size_t first = calls.size();
        rig.processor().processBlock (buffer, midi);

        std::vector<int> starts;
        int pos = rendered;
        for (size_t i = first; i < calls.size(); ++i)
        {
            starts.push_back (pos);
            // The transport an effect reads is the position of its own sub-block's first sample.
            EXPECT_NEAR (calls[i].ppq, startPpq + pos / samplesPerBeat, 1e-9) << "sub-block at " << pos;
            pos += calls[i].numSamples;
        }
        EXPECT_EQ (pos, rendered + blockSize);
        rendered += blockSize;
        return starts;
    }

    std::vector<Call> calls;
    ProcessorRig rig { rate, blockSize };
    FakePlayHead head;
    double startPpq;
    int rendered = 0;
};

juce::MidiBuffer sceneNoteAt (int sample)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), sample);
    return midi;
}

/** 0, every `longest` samples, and at each of the given cuts. */
std::vector<int> starts (std::initializer_list<int> cuts, int longest)
{
    std::vector<int> result;
    auto next = cuts.begin();
    for (int pos = 0; pos < blockSize;)
    {
        result.push_back (pos);
        int end = juce::jmin (blockSize, pos + longest);
        while (next != cuts.end() && *next <= pos)
            ++next;
        if (next != cuts.end())
            end = juce::jmin (end, *next);
        pos = end;
    }
    return result;
}
} // namespace

TEST (SubBlockScheduler, SequencerStepsLandOnTheirSampleAfterACut)
{
    // The slot's gate row steps in sixteenths; the block starts 300 samples before a step ends.
    const double firstPpq = 4.25 - 300.0 / samplesPerBeat;
    struct Case
    {
        const char* what;
        int sceneNote;   // -1 for none
        bool recycle;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "no cut", -1, false, { 0, 300 } },
        { "scene note at 256", 256, false, { 0, 256, 300 } },
        { "scene note at 10", 10, false, { 0, 10, 300 } },
        { "recycle", -1, true, starts ({ 300 }, 32) },
        { "recycle, scene note at 10", 10, true, starts ({ 10, 300 }, 32) },
    };
    for (const auto& c : cases)
    {
        ProbedProcessor probe (firstPpq);
        if (c.recycle)
            probe.rig.set (ids::masterRecycle, 35.0f);
        const auto got = probe.block (c.sceneNote >= 0 ? sceneNoteAt (c.sceneNote) : juce::MidiBuffer());
        EXPECT_EQ (got, c.expected) << c.what;
        EXPECT_EQ (probe.rig.processor().lastSubBlockCount, (int) c.expected.size()) << c.what;

        // The row moves to its next step exactly at sample 300, not at the first sub-block after it.
        for (size_t i = 0; i < got.size() && i < probe.calls.size(); ++i)
            EXPECT_EQ (probe.calls[i].step, got[i] < 300 ? 0 : 1) << c.what << ", sub-block at " << got[i];
    }
}

TEST (SubBlockScheduler, SceneSwitchOnTheNextBeatMeasuresFromTheNote)
{
    // No rows; a beat line falls at sample 100 and the scene note comes at 200, so the switch waits a whole beat.
    ProbedProcessor probe (5.0 - 100.0 / samplesPerBeat);
    probe.rig.set (ids::sceneSwitch, 1.0f);
    auto& sequencer = probe.rig.processor().modulation.getSequencer();
    sequencer.removeRow (sequencer.findRow (slotEnabledId (0)));
    ASSERT_EQ (sequencer.rowCount(), 0);

    EXPECT_EQ (probe.block (sceneNoteAt (200)), (std::vector<int> { 0, 200 }));
    for (const auto& call : probe.calls)
        EXPECT_EQ (call.playingScene, 0);
    EXPECT_EQ (sequencer.getPendingScene(), 1);
    EXPECT_DOUBLE_EQ (sequencer.getPendingPosition(), 6.0);

    // Beat 6 lies 24100 samples after the first block's start: a cut there, and scene 1 from that sample on.
    int switchedAt = -1;
    while (probe.rendered < 30000 && switchedAt < 0)
    {
        const size_t first = probe.calls.size();
        const auto subBlocks = probe.block();
        for (size_t i = 0; i < subBlocks.size(); ++i)
            if (probe.calls[first + i].playingScene == 1)
            {
                switchedAt = subBlocks[i];
                break;
            }
    }
    EXPECT_EQ (switchedAt, 24100);
}
