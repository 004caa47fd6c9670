#include "RealTime.h"

#include "effects/EffectFactory.h"
#include "processor/LumvarAudioProcessor.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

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
/** A parameter of the case's effect, by its id without the prefix, in its own units. */
struct Setting { const char* id; float value; };

struct Case
{
    const char* name;
    int type;
    double budgetPercent;   // of one core
    std::vector<Setting> settings;
};

/** The budget conditions: 48 kHz, 512-sample stereo blocks of white noise at -12 dBFS RMS. */
void runCase (benchmark::State& state, const Case& c)
{
    constexpr double budgetRate = 48000.0;
    LumvarAudioProcessor processor;
    const auto prefix = effectParamPrefix (0, (EffectType) c.type);
    const auto set = [&processor] (const juce::String& id, float value)
    {
        auto* p = processor.stateTree.getParameter (id);
        p = p != nullptr ? p : processor.effectTree.getParameter (id);
        if (p != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        return p != nullptr;
    };
    set (slotPrefix (0) + "type", (float) c.type);
    for (const auto& s : c.settings)
        if (! set (prefix + s.id, s.value))
        {
            state.SkipWithError ("no parameter");
            return;
        }
    processor.modulation.process (0, true);

    auto effect = createEffect ((EffectType) c.type, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    if (effect == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    effect->prepare (budgetRate, block);

    constexpr int blocks = 64;
    const float amplitude = std::pow (10.0f, -12.0f / 20.0f) * std::sqrt (3.0f);
    juce::AudioBuffer<float> noise (2, block * blocks);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> buffer (2, block);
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
    state.counters["budget_percent"] = c.budgetPercent;
}

const std::vector<Case>& budgetCases()
{
    static const std::vector<Case> cases {
        // Add new rows at the end.
        { "budget/noise", pid::noise, 0.30, {} },
        { "budget/magnetic", pid::magnetic, 0.30, {} },
        { "budget/wobble", pid::wobble, 0.30, {} },
        { "budget/valve", pid::valve, 1.00, {} },
        { "budget/doubler", pid::doubler, 0.50, {} },
        { "budget/plate/Tin", pid::plate, 0.50, { { "plate", 0.0f } } },
        { "budget/plate/Steel", pid::plate, 0.50, { { "plate", 1.0f } } },
        { "budget/plate/Deep", pid::plate, 0.50, { { "plate", 2.0f } } },
        { "budget/plate/Foil", pid::plate, 0.50, { { "plate", 3.0f } } },
        { "budget/plate/Classic", pid::plate, 0.50, { { "plate", 4.0f } } },
        { "budget/twintap", pid::twintap, 0.34, {} },
        // Spectral types at their defaults, except where those leave the frame untouched.
        { "budget/spshift", pid::spshift, 0.30, { { "scale", 1.5f } } },
        { "budget/mirror", pid::mirror, 0.30, {} },
        { "budget/scatter", pid::scatter, 0.30, {} },
        { "budget/spreverb", pid::spreverb, 0.30, {} },
        { "budget/lofi", pid::lofi, 0.30, {} },
        { "budget/rotate", pid::rotate, 0.30, { { "rotate", 500.0f } } },
        { "budget/bandpass", pid::bandpass, 0.30, {} },
        { "budget/cascade", pid::cascade, 0.30, {} },
        { "budget/spcomp", pid::spcomp, 0.30, {} },
        { "budget/spread", pid::spread, 0.30, {} },
        { "budget/twist", pid::twist, 0.30, { { "amount", 0.5f } } },
        { "budget/stretch", pid::stretch, 0.30, {} },
        { "budget/smear", pid::smear, 0.30, {} },
        { "budget/corrupt", pid::corrupt, 0.30, {} },
    };
    return cases;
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

    // Named cases at the budgets' conditions.
    for (const auto& c : budgetCases())
        benchmark::RegisterBenchmark (c.name, [&c] (benchmark::State& s) { runCase (s, c); });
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
