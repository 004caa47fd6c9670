// The audio thread against the message thread's publishing, retiring and freeing. Every test of that kind
// is in the suite "Concurrency", which scripts/test.sh runs again under ThreadSanitizer; a test of the suite
// may live next to the other tests of its class, as long as it keeps the suite's name.

#include "modulation/ModulationEngine.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

TEST (Concurrency, SequencerPlaybackOnlyEverSeesWholePublishedScenes)
{
    Sequencer seq;
    for (int r = 0; r < 8; ++r)
        seq.addRow ("row" + juce::String (r), r);
    TempoProvider tempo;   // no host position: the sequencer runs free

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 }, passes { 0 };
    std::thread audio ([&] {
        while (! stop.load())
        {
            seq.advance (48000.0, 64, tempo);
            juce::ignoreUnused (seq.samplesToNextEvent (48000.0, tempo, 64), seq.isNeutral());
            const auto rows = seq.playingRows();
            for (const auto& row : rows)
                for (const auto step : row.steps)
                    if (step != rows.front().steps.front())
                        ++torn;
            seq.finishedReading();
            ++passes;
        }
    });

    // Every edit publishes a scene whose steps all share one value, while the timer frees old scenes.
    for (int k = 1; k <= 60; ++k)
    {
        auto core = seq.copyCore (0);
        for (auto& row : core->rows)
            row.steps.fill (0.01f * (float) k);
        seq.publish (0, core);
        pumpMessages (20);
    }
    stop = true;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (passes.load(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return seq.pendingRetirements() == 0; }, 3000));
}

TEST (Concurrency, SlotEnvelopeCurveHandOverNeverShowsAHalfWrittenCurve)
{
    using Node = SlotEnvelope::CurveNode;
    LumvarAudioProcessor p;
    SlotEnvelope env;   // envelope B of slot 2, in its default Draw mode
    env.bind (2, 1, p.modulation, p.tempo);
    env.prepare (48000.0, 512);
    p.tempo.bpm = 120.0;
    p.tempo.ppq = 0.0;
    p.tempo.playing = false;
    p.tempo.ppqValid = true;
    TriggerInput trigger;

    // Each published curve is flat at its own value with its own node count, so a torn read shows as
    // different values at different positions or a value never published.
    constexpr int numCurves = 100000;
    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        std::vector<Node> nodes;
        for (int k = 1; k <= numCurves; ++k)
        {
            const int count = 2 + (k * 37) % 255;
            const float value = (float) k / (float) numCurves;
            nodes.assign ((size_t) count, {});
            for (int i = 0; i < count; ++i)
                nodes[(size_t) i] = { (float) i / (float) (count - 1), value, 0.3f, i % 3 };
            env.setNodes (nodes);
        }
        done = true;
    });

    int torn = 0, backwards = 0, seen = 0;
    float last = -1.0f;
    auto check = [&]
    {
        env.process (32, 0.0f, trigger);
        const float v = env.getOutput();
        if (v != 0.0f)   // not the default triangle, which reads 0 at phase 0
        {
            for (const float x : { 0.1f, 0.37f, 0.5f, 0.81f, 0.999f })
                if (env.valueAt (x) != v)
                    ++torn;
            const float k = v * (float) numCurves;
            if (std::abs (k - std::round (k)) > 1.0e-2f)
                ++torn;
            if (v < last)
                ++backwards;
            if (v != last)
                ++seen;
            last = v;
        }
    };
    while (! done)
        check();
    writer.join();
    check();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_GT (seen, 0);
    EXPECT_FLOAT_EQ (env.getOutput(), 1.0f);   // the last curve arrives
}
