#include "RealTime.h"

#include "effects/EffectFactory.h"
#include "processor/LumvarAudioProcessor.h"

#include <functional>

namespace
{
using lumvar::bench::BlockRun;

/** Passes audio untouched: stands in for every type while a benchmark runs, so only the routing is measured. */
class PassEffect final : public lumvar::Effect
{
public:
    void prepare (double, int) override {}
    void process (juce::AudioBuffer<float>&) override {}
    void reset() override {}
};

struct PassEffects
{
    PassEffects()
    {
        lumvar::setEffectFactoryOverride ([] (int, const juce::String&, lumvar::ModulationEngine&,
                                              const lumvar::TempoProvider&) -> std::unique_ptr<lumvar::Effect>
                                          { return std::make_unique<PassEffect>(); });
    }
    ~PassEffects() { lumvar::setEffectFactoryOverride (nullptr); }
};

void setParam (lumvar::LumvarAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.stateTree.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void run (benchmark::State& state, lumvar::LumvarAudioProcessor& processor, const BlockRun& blocks,
          const std::function<void()>& before = [] {})
{
    processor.rebuild();
    processor.setRateAndBufferSizeDetails (blocks.sampleRate, blocks.blockSize);
    processor.prepareToPlay (blocks.sampleRate, blocks.blockSize);

    juce::AudioBuffer<float> buffer (2, blocks.blockSize);
    juce::MidiBuffer midi;
    lumvar::bench::timeBlocks (
        state, blocks, buffer, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); }, before);
}

void emptySlots (lumvar::LumvarAudioProcessor& processor)
{
    for (int s = 0; s < lumvar::numSlots; ++s)
        setParam (processor, lumvar::slotPrefix (s) + "type", 0.0f);
}

void defaultProcessor (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    run (state, processor, { 44100.0, (int) state.range (0) });
}

void emptyGraph (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    emptySlots (processor);
    run (state, processor, { 44100.0, 512 });
}

/** The fixed cost of the processor at a small host block: the share of a core and the spread of block times. */
void emptyProcessor48k64 (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    emptySlots (processor);
    run (state, processor, { 48000.0, 64 });
}

/** As a host paces it: the caches are cold at the start of every block. */
void pacedEmptyProcessor (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    emptySlots (processor);
    run (state, processor, { 48000.0, (int) state.range (0), true });
}

void pacedDefaultProcessor (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    run (state, processor, { 48000.0, 512, true });
}

void nineSlots (lumvar::LumvarAudioProcessor& processor)
{
    for (int s = 0; s < lumvar::numSlots; ++s)
    {
        setParam (processor, lumvar::slotPrefix (s) + "type", 30.0f);
        setParam (processor, lumvar::slotMixId (s), 70.0f); // off the fully-wet fast path
    }
}

void nineIdentitySlots (benchmark::State& state)
{
    PassEffects pass;
    lumvar::LumvarAudioProcessor processor;
    nineSlots (processor);
    run (state, processor, { 44100.0, 512 });
}

void pacedNineIdentitySlots (benchmark::State& state)
{
    PassEffects pass;
    lumvar::LumvarAudioProcessor processor;
    nineSlots (processor);
    run (state, processor, { 48000.0, 512, true });
}

void threeBandFrequencySplit (benchmark::State& state)
{
    PassEffects pass;
    lumvar::LumvarAudioProcessor processor;
    setParam (processor, "split.0.mode", 1.0f);
    for (int s = 0; s < 3; ++s)
    {
        setParam (processor, lumvar::slotPrefix (s) + "type", 30.0f);
        setParam (processor, "route." + juce::String (s) + ".branch", (float) (s + 1));
    }
    run (state, processor, { 44100.0, 512 });
}

/** Slot 0's type flips before every block (untimed; the graph is not rebuilt): what the audio thread pays for
    noticing a type change. */
void typeChangeEveryBlock (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    emptySlots (processor);
    bool flip = false;
    run (state, processor, { 48000.0, 512 }, [&]
         {
             flip = ! flip;
             setParam (processor, lumvar::slotPrefix (0) + "type", flip ? 30.0f : 31.0f);
         });
}

/** Nine typical effects in series at their defaults, plus the master section, as a user's chain would be. */
void nineTypicalEffects (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    const int chain[] = { lumvar::pid::eq, lumvar::pid::comp, lumvar::pid::distortion, lumvar::pid::chorus,
                          lumvar::pid::delay, lumvar::pid::reverb, lumvar::pid::filterclean, lumvar::pid::tremolo,
                          lumvar::pid::limiter };
    for (int s = 0; s < lumvar::numSlots; ++s)
    {
        setParam (processor, lumvar::slotPrefix (s) + "type", (float) chain[s]);
        setParam (processor, lumvar::slotEnabledId (s), 1.0f);
    }
    run (state, processor, { 48000.0, 512 });
    state.counters["budget_percent"] = 3.0;
}

void constructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        lumvar::LumvarAudioProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
} // namespace

BENCHMARK (defaultProcessor)->Arg (512)->Arg (64)->UseManualTime();
BENCHMARK (emptyGraph)->UseManualTime();
BENCHMARK (emptyProcessor48k64)->UseManualTime();
BENCHMARK (pacedEmptyProcessor)->Arg (512)->Arg (64)->UseManualTime()->Iterations (2000);
BENCHMARK (pacedDefaultProcessor)->UseManualTime()->Iterations (2000);
BENCHMARK (nineIdentitySlots)->UseManualTime();
BENCHMARK (pacedNineIdentitySlots)->UseManualTime()->Iterations (2000);
BENCHMARK (threeBandFrequencySplit)->UseManualTime();
BENCHMARK (typeChangeEveryBlock)->UseManualTime();
BENCHMARK (nineTypicalEffects)->UseManualTime();
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);

namespace
{
/** The default processor with recycle on, so every 512-sample block runs as 16 sub-blocks of 32: reports the
    cost of one sub-block (modulation pass, effect MIDI, recycle and graph) next to the usual factor. */
void recycleSubBlocks (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    setParam (processor, lumvar::ids::masterRecycle, 35.0f);
    run (state, processor, { 44100.0, 512 });
    const auto subBlocks = (double) state.iterations() * processor.lastSubBlockCount;
    state.counters["sub_blocks_per_block"] = processor.lastSubBlockCount;
    state.counters["seconds_per_sub_block"] = benchmark::Counter (subBlocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (recycleSubBlocks)->UseManualTime();
