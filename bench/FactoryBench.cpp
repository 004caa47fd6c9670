// The factory library at start and on a load: the scan parses every embedded preset when the processor is made,
// and loading one applies its state and rebuilds the chain, as a host's program change does.

#include "processor/LumvarAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <vector>

namespace
{
using lumvar::LumvarAudioProcessor;
using lumvar::PresetManager;

size_t heapInUse() { return mallinfo2().uordblks; }

/** Everything the library does at start: the Init state and the scan of the archive straight from its bytes. */
void factoryLibraryStart (benchmark::State& state)
{
    LumvarAudioProcessor processor;
    size_t held = 0;
    for (auto _ : state)
    {
        const auto before = heapInUse();
        PresetManager manager (processor, processor.stateTree, juce::File(), lumvar::factoryArchiveData());
        held = heapInUse() - before;
        benchmark::DoNotOptimize (manager.size());
    }
    state.counters["presets"] = (double) processor.presets.size();
    state.counters["held MB"] = (double) held / (1024.0 * 1024.0);
    state.counters["archive MB"] = (double) lumvar::factoryArchiveData().size() / (1024.0 * 1024.0);
}

/** One program change: the preset's state through the upgrade ladder into both parameter trees, then the chain. */
void loadFactoryPreset (benchmark::State& state)
{
    LumvarAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const int count = processor.presets.size();
    int index = 0;
    std::vector<double> milliseconds;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processor.presets.load (index);
        processor.handleUpdateNowIfNeeded();
        milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        index = (index + 97) % count;   // a walk through every category
    }
    processor.releaseResources();
    std::sort (milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["worst_ms"] = milliseconds.back();
}
/** The part of a load that applies the state alone, without the undo step and the chain rebuild. */
void applyFactoryState (benchmark::State& state)
{
    LumvarAudioProcessor processor;
    const int count = processor.presets.size();
    int index = 0;
    for (auto _ : state)
    {
        processor.applyState (processor.presets.presetAt (index)->state);
        index = (index + 97) % count;
    }
}
} // namespace

BENCHMARK (factoryLibraryStart)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (loadFactoryPreset)->Unit (benchmark::kMillisecond)->Iterations (300);
BENCHMARK (applyFactoryState)->Unit (benchmark::kMillisecond)->Iterations (300);

// The shared main registers the per-effect benchmarks; this program has none of them.
namespace lumvar::bench
{
void registerEffectBenchmarks() {}
} // namespace lumvar::bench
