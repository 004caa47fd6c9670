#include "RealTime.h"

#include "effects/EffectFactory.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/TestEffects.h"

namespace
{
constexpr double rate = 44100.0;

/** Identity effects stand in for every type while a benchmark runs, so the routing alone is measured. */
struct IdentityEffects
{
    IdentityEffects()
    {
        lumvar::setEffectFactoryOverride ([] (int, const juce::String&, lumvar::ModulationEngine&,
                                              const lumvar::TempoProvider&) -> std::unique_ptr<lumvar::Effect>
                                          { return std::make_unique<lumvar::test::DelayingEffect>(); });
    }
    ~IdentityEffects() { lumvar::setEffectFactoryOverride (nullptr); }
};

void setParam (lumvar::LumvarAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.stateTree.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void run (benchmark::State& state, lumvar::LumvarAudioProcessor& processor, int block)
{
    processor.rebuild();
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (7);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    lumvar::bench::reportRealTimeFactor (state, block, rate);
}

void defaultProcessor (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    run (state, processor, (int) state.range (0));
}

void emptyGraph (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    setParam (processor, "slot.0.type", 0.0f);
    run (state, processor, 512);
}

void nineIdentitySlots (benchmark::State& state)
{
    IdentityEffects identity;
    lumvar::LumvarAudioProcessor processor;
    for (int s = 0; s < lumvar::numSlots; ++s)
    {
        setParam (processor, lumvar::slotPrefix (s) + "type", 30.0f);
        setParam (processor, lumvar::slotMixId (s), 70.0f); // off the fully-wet fast path
    }
    run (state, processor, 512);
}

void threeBandFrequencySplit (benchmark::State& state)
{
    IdentityEffects identity;
    lumvar::LumvarAudioProcessor processor;
    setParam (processor, "split.0.mode", 1.0f);
    for (int s = 0; s < 3; ++s)
    {
        setParam (processor, lumvar::slotPrefix (s) + "type", 30.0f);
        setParam (processor, "route." + juce::String (s) + ".branch", (float) (s + 1));
    }
    run (state, processor, 512);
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

BENCHMARK (defaultProcessor)->Arg (512)->Arg (64);
BENCHMARK (emptyGraph);
BENCHMARK (nineIdentitySlots);
BENCHMARK (threeBandFrequencySplit);
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);

namespace
{
/** The default processor with recycle on, so every 512-sample block runs as 16 sub-blocks of 32: reports the
    cost of one sub-block (modulation pass, effect MIDI, recycle and graph) next to the usual factor. */
void recycleSubBlocks (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor;
    setParam (processor, lumvar::ids::masterRecycle, 35.0f);
    run (state, processor, 512);
    const auto subBlocks = (double) state.iterations() * processor.lastSubBlockCount;
    state.counters["sub_blocks_per_block"] = processor.lastSubBlockCount;
    state.counters["seconds_per_sub_block"] = benchmark::Counter (subBlocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (recycleSubBlocks);
