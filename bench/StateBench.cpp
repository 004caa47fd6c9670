// Whole-state costs on the message thread: a validator restores once per parameter, and a host saves on every
// project save, so these run in bursts of hundreds.

#include "processor/LumvarAudioProcessor.h"
#include "support/FullState.h"
#include "support/MessagePump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using lumvar::LumvarAudioProcessor;

void captureFullState (benchmark::State& state)
{
    LumvarAudioProcessor processor;
    lumvar::test::makeFullState (processor);
    for (auto _ : state)
    {
        auto tree = processor.captureState();
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
}

void saveFullState (benchmark::State& state)
{
    LumvarAudioProcessor processor;
    lumvar::test::makeFullState (processor);
    for (auto _ : state)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
}

void restoreFullState (benchmark::State& state)
{
    LumvarAudioProcessor source;
    lumvar::test::makeFullState (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    state.counters["blobMB"] = (double) blob.getSize() / 1.0e6;

    LumvarAudioProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** Two full states in turn that differ in every parameter, so each restore moves and notifies all of them. */
void restoreChangingEverything (benchmark::State& state)
{
    LumvarAudioProcessor source;
    lumvar::test::makeFullState (source);
    juce::MemoryBlock first, second;
    source.getStateInformation (first);
    for (auto* tree : { &source.stateTree, &source.effectTree })
        for (auto* p : tree->processor.getParameters())
            if (p->getName (64) != "Bypass")
                p->setValueNotifyingHost (std::fmod (p->getValue() + 0.37f, 1.0f));
    source.getStateInformation (second);

    LumvarAudioProcessor processor;
    bool flip = false;
    for (auto _ : state)
    {
        const auto& blob = (flip = ! flip) ? first : second;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
}

void loadPreset (benchmark::State& state)
{
    LumvarAudioProcessor source;
    lumvar::test::makeFullState (source);
    const auto preset = source.captureState();

    LumvarAudioProcessor processor;
    for (auto _ : state)
    {
        processor.presets.loadState (preset, "Bench", -1, "Bench");
        // The undo history would otherwise grow with every load.
        processor.undoManager.clearUndoHistory();
    }
}
/** One host state call of a full state, timed call by call: median and worst. From the host's own thread the
    call is handed to the message thread (this one, which keeps pumping as a host's would) and waited for. */
void stateCall (benchmark::State& state, bool restore, bool fromHostThread)
{
    constexpr int calls = 40;
    LumvarAudioProcessor source;
    lumvar::test::makeFullState (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    LumvarAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    std::vector<double> milliseconds;
    const auto run = [&]
    {
        for (int i = 0; i < calls; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            if (restore)
            {
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }
            else
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                benchmark::DoNotOptimize (saved.getData());
            }
            milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
    };

    for (auto _ : state)
    {
        if (fromHostThread)
        {
            std::atomic<bool> done { false };
            std::thread host ([&]
            {
                run();
                done = true;
            });
            lumvar::test::pumpUntil ([&] { return done.load(); }, 600000);
            host.join();
        }
        else
        {
            run();
        }
    }
    std::sort (milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["worst_ms"] = milliseconds.back();
}
} // namespace

BENCHMARK_CAPTURE (stateCall, saveOnMessageThread, false, false)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (stateCall, saveFromHostThread, false, true)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (stateCall, restoreOnMessageThread, true, false)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (stateCall, restoreFromHostThread, true, true)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (captureFullState)->Unit (benchmark::kMillisecond);
BENCHMARK (saveFullState)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreFullState)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreChangingEverything)->Unit (benchmark::kMillisecond);
BENCHMARK (loadPreset)->Unit (benchmark::kMillisecond);
