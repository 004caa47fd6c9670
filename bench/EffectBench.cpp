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
    juce::Random random (11);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        effect->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFactor (state, block, rate);
}

/** A type with its CPU budget in % of one core, measured at 48 kHz on prepared -12 dBFS white noise. */
struct BudgetRow
{
    EffectType type;
    double budgetPercent;
};

// Add new rows at the end.
const BudgetRow budgetRows[] = {
    { pid::noise, 0.30 },
    { pid::magnetic, 0.30 },
    { pid::wobble, 0.30 },
    { pid::valve, 1.00 },
    { pid::doubler, 0.50 },
};

void runBudgetRow (benchmark::State& state, const BudgetRow& row)
{
    constexpr double budgetRate = 48000.0;
    LumvarAudioProcessor processor;
    auto effect = createEffect (row.type, effectParamPrefix (0, row.type), processor.modulation, processor.tempo,
                                &processor.sidechain);
    if (effect == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    effect->prepare (budgetRate, block);

    // Blocks of noise made beforehand, so that only the effect is timed; refilled by copy.
    constexpr int blocks = 64;
    juce::AudioBuffer<float> noise (2, block * blocks), buffer (2, block);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    int next = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, next * block, block);
        next = (next + 1) % blocks;
        effect->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFactor (state, block, budgetRate);
    state.counters["budget_percent"] = row.budgetPercent;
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
    for (const auto& row : budgetRows)
        benchmark::RegisterBenchmark ((juce::String ("budget/") + effectKey (row.type)).toRawUTF8(),
                                      [row] (benchmark::State& s) { runBudgetRow (s, row); });
}
} // namespace lumvar::bench
