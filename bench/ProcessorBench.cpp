#include "RealTime.h"

#include "processor/LumvarAudioProcessor.h"

namespace
{
void defaultProcessor (benchmark::State& state)
{
    constexpr double rate = 44100.0;
    const int block = (int) state.range (0);
    lumvar::LumvarAudioProcessor processor;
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
} // namespace

BENCHMARK (defaultProcessor)->Arg (512)->Arg (64);
