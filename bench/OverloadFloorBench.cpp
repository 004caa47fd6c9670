// The machine's multiply-add floor for the overload's networks, measured beside the effect's own rows: per sample,
// the 3 H^2 multiply-adds of the recurrent product for each of two channels, and nothing else. Its core_pct is the
// least the network could cost at that width; divide a budget/overload row's core_pct by it, from the same run.

#include "RealTime.h"

#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "effects/character/OverloadNetwork.h"

#include <juce_core/juce_core.h>

namespace lumvar::bench
{
namespace
{
#if LUMVARA_KERNEL_TARGETS
// Twelve independent sums: more than the multiply-add latency times the ports, so the loop runs at the ports' rate.
constexpr int sums = 12;

// Wide lanes pass only between inlined functions here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// n samples of `perSample` multiply-adds of N lanes (perSample a multiple of the sums).
template <int N>
__attribute__ ((always_inline)) inline float multiplyAdds (int perSample, int n, float x) noexcept
{
    using V = FloatLanes<N>;
    const V a = V {} + x, b = V {} + (1.0f - x);
    V s[sums];
    for (auto& v : s)
        v = a;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < perSample; k += sums)
#pragma GCC unroll 12
            for (int q = 0; q < sums; ++q)
                s[q] = lanesFma (a, s[q], b);   // stays near 1: no overflow, no denormals
    V t = s[0];
    for (int q = 1; q < sums; ++q)
        t += s[q];
    return t[0];
}

LUMVARA_TARGET_AVX2 __attribute__ ((noinline)) float multiplyAdds256 (int perSample, int n, float x) noexcept
{
    return multiplyAdds<8> (perSample, n, x);
}

LUMVARA_TARGET_AVX512 __attribute__ ((noinline)) float multiplyAdds512 (int perSample, int n, float x) noexcept
{
    return multiplyAdds<16> (perSample, n, x);
}
#pragma GCC diagnostic pop
#endif

void overloadFloor (benchmark::State& state, int style, Kernel width)
{
#if LUMVARA_KERNEL_TARGETS
    if (! kernelSupported (width))
    {
        state.SkipWithError ("this processor has no such vectors");
        return;
    }
    const int h = overloadWeights[style].hidden;
    const int lanes = width == Kernel::avx512 ? 16 : 8;
    const int perSample = 3 * h * h * 2 / lanes;   // two channels
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::AudioBuffer<float> buffer (2, block);
    bench::timeBlocks (state, { rate, block }, buffer, [&] (juce::AudioBuffer<float>& b) {
        const float x = 0.5f + 0.25f * b.getSample (0, 0);
        const float y = width == Kernel::avx512 ? multiplyAdds512 (perSample, block, x)
                                                : multiplyAdds256 (perSample, block, x);
        b.setSample (0, 0, y);
    });
    state.counters["hidden"] = h;
    state.counters["multiply_adds_per_sample"] = 3.0 * h * h * 2;
#else
    juce::ignoreUnused (style, width);
    state.SkipWithError ("no vector kernels in this build");
#endif
}

const bool registered = []
{
    static const char* const styles[] = { "Tape", "Console", "Germanium", "Triode", "Pentode" };
    static_assert (std::size (styles) == overloadStyles);
    for (auto width : { Kernel::avx2, Kernel::avx512 })
        for (int style = 0; style < overloadStyles; ++style)
        {
            const auto name = juce::String ("floor/overload/") + styles[style] + "/" + kernelName (width);
            benchmark::RegisterBenchmark (name.toRawUTF8(), [style, width] (benchmark::State& s) {
                overloadFloor (s, style, width);
            })->UseManualTime();
        }
    return true;
}();
} // namespace
} // namespace lumvar::bench
