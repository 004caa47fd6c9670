#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumvar::bench
{
/** Two seconds of stereo white noise at -12 dBFS, made once: the timed loops only copy blocks out of it. */
class Noise
{
public:
    explicit Noise (double sampleRate, int seed = 7) : signal (2, (int) (2.0 * sampleRate))
    {
        juce::Random random (seed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    }

    /** The next block of the signal into the buffer's channels, wrapping at the end. */
    void fill (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        if (position + n > signal.getNumSamples())
            position = 0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, signal, ch % 2, position, n);
        position += n;
    }

private:
    juce::AudioBuffer<float> signal;
    int position = 0;
};

/** Writes one byte of every cache line of a buffer twice the size of the last-level cache, as the host and the
    other plug-ins do between two callbacks. */
class CacheEvicter
{
public:
    CacheEvicter() : lines ((size_t) 64 << 20, 0) {}

    void run() noexcept
    {
        for (size_t i = 0; i < lines.size(); i += 64)
            ++lines[i];
        benchmark::DoNotOptimize (lines.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<std::uint8_t> lines;
};

struct BlockRun
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    /** Cold caches before every block; the eviction itself is not timed. */
    bool evictCaches = false;
};

/** Times `process` on one block of fresh noise per iteration (the copy and any eviction stay outside the timing)
    and reports the real-time factor, the share of one core, and the median and 99th percentile block times.
    `before` runs untimed ahead of every block. Register with UseManualTime. */
template <typename Process, typename Before>
void timeBlocks (benchmark::State& state, const BlockRun& run, juce::AudioBuffer<float>& buffer, Process&& process,
                 Before&& before)
{
    using Clock = std::chrono::steady_clock;
    Noise noise (run.sampleRate);
    std::unique_ptr<CacheEvicter> evicter;
    if (run.evictCaches)
        evicter = std::make_unique<CacheEvicter>();

    std::vector<double> times;
    times.reserve ((size_t) std::min<benchmark::IterationCount> (state.max_iterations, 1 << 22));
    double total = 0.0;
    for (auto _ : state)
    {
        noise.fill (buffer);
        before();
        if (evicter != nullptr)
            evicter->run();
        const auto start = Clock::now();
        process (buffer);
        const auto end = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        const double seconds = std::chrono::duration<double> (end - start).count();
        state.SetIterationTime (seconds);
        total += seconds;
        if (times.size() < times.capacity())
            times.push_back (seconds);
    }
    if (times.empty() || total <= 0.0)
        return;

    const double factor = (double) run.blockSize / run.sampleRate * (double) state.iterations() / total;
    std::sort (times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p99 = times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.99))];
    state.counters["realtime_factor"] = factor;
    state.counters["core_pct"] = 100.0 / factor;
    state.counters["median_us"] = median * 1.0e6;
    state.counters["p99_us"] = p99 * 1.0e6;
    state.counters["p99_over_median"] = p99 / median;
    state.SetItemsProcessed ((int64_t) state.iterations() * run.blockSize);
}
template <typename Process>
void timeBlocks (benchmark::State& state, const BlockRun& run, juce::AudioBuffer<float>& buffer, Process&& process)
{
    timeBlocks (state, run, buffer, process, [] {});
}
} // namespace lumvar::bench
