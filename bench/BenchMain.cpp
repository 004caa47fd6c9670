/*
 * Starts JUCE, registers the effect benchmarks, which only a call can add, and runs them with
 * those the macros registered before main.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace lumvar::bench
{
void registerEffectBenchmarks();
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lumvar::bench::registerEffectBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
