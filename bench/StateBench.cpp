// Whole-state costs on the message thread: a validator restores once per parameter, and a host saves on every
// project save, so these run in bursts of hundreds.

#include "processor/LumvarAudioProcessor.h"
#include "support/FullState.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
} // namespace

BENCHMARK (captureFullState)->Unit (benchmark::kMillisecond);
BENCHMARK (saveFullState)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreFullState)->Unit (benchmark::kMillisecond);
BENCHMARK (restoreChangingEverything)->Unit (benchmark::kMillisecond);
BENCHMARK (loadPreset)->Unit (benchmark::kMillisecond);
