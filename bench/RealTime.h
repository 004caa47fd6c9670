#pragma once

#include <benchmark/benchmark.h>

namespace lumvar::bench
{
/** Reports audio seconds processed per second of CPU time: above 1 means faster than real time. */
inline void reportRealTimeFactor (benchmark::State& state, int samplesPerIteration, double sampleRate)
{
    state.counters["realtime_factor"] = benchmark::Counter (
        (double) samplesPerIteration / sampleRate * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetItemsProcessed ((int64_t) state.iterations() * samplesPerIteration);
}
} // namespace lumvar::bench
