#include "RealTime.h"

#include "effects/EffectFactory.h"
#include "processor/LumvarAudioProcessor.h"

#include <memory>

namespace lumvar::bench
{
namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

void runEffect (benchmark::State& state, int type)
{
    LumvarAudioProcessor processor;
    const auto prefix = effectParamPrefix (0, (EffectType) type);
    auto effect = createEffect ((EffectType) type, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    if (effect == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    effect->prepare (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    timeBlocks (state, { rate, block }, buffer, [&] (juce::AudioBuffer<float>& b) { effect->process (b); });
}
} // namespace

/** One benchmark per effect type that processes, named by its key; the rest are not listed. */
void registerEffectBenchmarks()
{
    LumvarAudioProcessor probe;
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        const auto prefix = effectParamPrefix (0, (EffectType) type);
        if (createEffect ((EffectType) type, prefix, probe.modulation, probe.tempo, &probe.sidechain) == nullptr)
            continue;
        benchmark::RegisterBenchmark ((juce::String ("effect/") + effectKey (type)).toRawUTF8(),
                                      [type] (benchmark::State& s) { runEffect (s, type); })
            ->UseManualTime();
    }
}
} // namespace lumvar::bench
