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

/** Times stereo blocks of white noise at -12 dBFS through a fresh effect prepared at the rate. */
void timeBlocks (benchmark::State& state, Effect& effect, double sampleRate)
{
    effect.prepare (sampleRate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (11);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        effect.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFactor (state, block, sampleRate);
}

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
    timeBlocks (state, *effect, rate);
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
                                      [type] (benchmark::State& s) { runEffect (s, type); });
    }
}
} // namespace lumvar::bench

namespace lumvar::bench
{
namespace
{
// The echo chamber per mode, at 48 kHz with -12 dBFS white noise and otherwise default settings.
void echoChamberMode (benchmark::State& state, int mode)
{
    LumvarAudioProcessor processor;
    if (auto* type = processor.stateTree.getParameter (slotPrefix (0) + "type"))
        type->setValueNotifyingHost (type->convertTo0to1 ((float) pid::echochamber));
    const auto prefix = effectParamPrefix (0, pid::echochamber);
    if (auto* p = processor.effectTree.getParameter (prefix + "mode"))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) mode));
    processor.modulation.process (0, true);
    auto effect = createEffect (pid::echochamber, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    timeBlocks (state, *effect, 48000.0);
}
} // namespace

BENCHMARK_CAPTURE (echoChamberMode, single, 0);
BENCHMARK_CAPTURE (echoChamberMode, dual, 1);
BENCHMARK_CAPTURE (echoChamberMode, pingPong, 2);
BENCHMARK_CAPTURE (echoChamberMode, rhythm, 3);
} // namespace lumvar::bench
