#include "RealTime.h"

#include "effects/EffectFactory.h"
#include "processor/LumvarAudioProcessor.h"

#include <algorithm>
#include <chrono>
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
        { "budget/reverse", pid::reverse, 0.34, {} },
        { "budget/shuffle", pid::shuffle, 0.34, {} },
        { "budget/stutter", pid::stutter, 0.34, {} },
        { "budget/stutter/repeating", pid::stutter, 0.34, { { "repeat", 1.0f } } },
        { "budget/stutter/free", pid::stutter, 0.34, { { "repeat", 1.0f }, { "free", 1.0f } } },
        { "budget/slow", pid::slow, 0.34, {} },
        { "budget/varispeed", pid::varispeed, 0.34, {} },
        { "budget/varispeed/half", pid::varispeed, 0.34, { { "speed", 0.5f } } },
        { "budget/granular", pid::granular, 0.30, {} },
        { "budget/distortion", pid::distortion, 1.00, {} },
        { "budget/distortion/Heavy+focus+cuts", pid::distortion, 1.00,
          { { "mode", 15.0f }, { "focusLow", 200.0f }, { "focusHigh", 4000.0f }, { "lowCut", 80.0f }, { "highCut", 9000.0f } } },
        { "budget/loudness", pid::loudness, 0.70, {} },
        { "budget/loudness/Overkill+tilt", pid::loudness, 0.70, { { "mode", 3.0f }, { "tilt", 60.0f }, { "focus", 40.0f } } },
        { "budget/toneeq", pid::toneeq, 0.42, { { "tone", 6.0f }, { "lowCut", 80.0f }, { "lowHard", 1.0f },
                                                { "highCut", 9000.0f }, { "highHard", 1.0f } } },
        { "budget/pummel", pid::pummel, 0.17, {} },
        { "budget/notch", pid::notch, 0.42, {} },
        { "budget/dualfilter/TwoPeaks", pid::dualfilter, 0.42, {} },
        { "budget/dualfilter/Band24", pid::dualfilter, 0.42, { { "style", 1.0f }, { "slope", 1.0f } } },
        { "budget/formant/Sung", pid::formant, 0.42, {} },
        { "budget/formant/FourB", pid::formant, 0.42, { { "style", 2.0f } } },
        { "budget/vocoder", pid::vocoder, 0.30, {} },
        { "budget/vocoder/32bands", pid::vocoder, 0.30, { { "bands", 4.0f } } },
        { "budget/comb", pid::comb, 0.42, {} },
        { "budget/comb/DampedTilted", pid::comb, 0.42, { { "damping", 5000.0f }, { "tilt", 3.0f }, { "loopLowCut", 100.0f } } },
        { "budget/resonator", pid::resonator, 0.30, {} },
        { "budget/echochamber/Single", pid::echochamber, 0.13, { { "mode", 0.0f } } },
        { "budget/echochamber/Dual", pid::echochamber, 0.13, { { "mode", 1.0f } } },
        { "budget/echochamber/Ping-Pong", pid::echochamber, 0.13, { { "mode", 2.0f } } },
        { "budget/echochamber/Rhythm", pid::echochamber, 0.13, { { "mode", 3.0f } } },
        { "budget/throb", pid::throb, 0.30, {} },
        { "budget/throb/Digital", pid::throb, 0.30, { { "style", 0.0f } } },
        { "budget/throb/Crunch", pid::throb, 0.30, { { "style", 5.0f } } },
        { "budget/throb/Custom+Clean+dynamics", pid::throb, 0.30,
          { { "shape", 18.0f }, { "style", 1.0f }, { "width", 0.5f }, { "rateMod", 3.0f }, { "depthMod", 0.5f },
            { "threshold", -40.0f } } },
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

namespace lumvar::bench
{
namespace
{
/** The pummel at 48 kHz / 512 with its darkness swept by a 0.5 Hz sine each block, as an LFO would move it:
    the 99th percentile of the block time against the median (and the 99th percentile) at a still darkness. */
void pummelDarknessSweep (benchmark::State& state)
{
    constexpr double fs = 48000.0;
    LumvarAudioProcessor processor;
    if (auto* type = processor.stateTree.getParameter (slotPrefix (0) + "type"))
        type->setValueNotifyingHost (type->convertTo0to1 ((float) pid::pummel));
    processor.modulation.process (0, true);
    const auto prefix = effectParamPrefix (0, pid::pummel);
    auto effect = createEffect (pid::pummel, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    auto* darkness = processor.modulation.valuePointer (prefix + "darkness");
    if (effect == nullptr || darkness == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    effect->prepare (fs, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (11);
    auto timeBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        const auto start = std::chrono::steady_clock::now();
        effect->process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    };
    auto percentile = [] (std::vector<double> v, double p)
    {
        std::sort (v.begin(), v.end());
        return v[(size_t) std::min ((double) v.size() - 1.0, p * (double) v.size())];
    };

    constexpr int count = 2000;
    std::vector<double> still, swept;
    still.reserve (count);
    swept.reserve (count);
    for (auto _ : state)
    {
        still.clear();
        swept.clear();
        darkness->store (0.5f);
        for (int b = 0; b < count; ++b)
            still.push_back (timeBlock());
        for (int b = 0; b < count; ++b)
        {
            const double t = b * block / fs;
            darkness->store ((float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t)));
            swept.push_back (timeBlock());
        }
    }
    const double steady = percentile (still, 0.5), p99 = percentile (swept, 0.99);
    state.counters["steady_median_us"] = steady;
    state.counters["swept_p99_us"] = p99;
    state.counters["still_p99_us"] = percentile (still, 0.99);
    state.counters["p99_over_steady"] = p99 / steady;
    state.counters["p99_over_still_p99"] = p99 / percentile (still, 0.99);
    state.counters["swept_percent"] = 100.0 * percentile (swept, 0.5) * 1.0e-6 / (block / fs);
}
} // namespace

BENCHMARK (pummelDarknessSweep)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace lumvar::bench
