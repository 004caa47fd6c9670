// One display frame of a modulation or object picture: its tick with every published value moving, then its paint,
// at the scope view's size and at a chain tile's.
#include "processor/LumvarAudioProcessor.h"
#include "ui/icons/AnimatedIcon.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace lumvar;

void pictureFrame (benchmark::State& state, int type, int width, int height)
{
    LumvarAudioProcessor processor;
    auto icon = ui::makeIcon (type, 0, processor.effectTree, processor.modulation);
    if (icon == nullptr)
    {
        state.SkipWithError ("no picture");
        return;
    }
    auto& published = processor.modulation.indicators[0].values;
    auto& levels = processor.modulation.levels[0];
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    float beat = 0.0f;
    for (auto _ : state)
    {
        // What a running effect would have published since the last frame: phases on, counters up, levels in.
        beat += 1.0f;
        for (int i = 0; i < 4; ++i)
            published[(size_t) i].store (std::fmod (beat * (0.013f + 0.007f * (float) i), 1.0f) * (i == 0 ? 6.28f : 1.0f));
        levels.inputDb.store (-12.0f - std::fmod (beat, 3.0f));
        levels.outputDb.store (-14.0f - std::fmod (beat, 3.0f));
        benchmark::DoNotOptimize (icon->tick (1.0f / 60.0f));
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        icon->paint (g, bounds, juce::Colour (0xff5aa9ff));
    }
    // The share of one core, in percent, that 60 such frames a second take.
    state.counters["core_percent_at_60fps"] = benchmark::Counter (1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                   | benchmark::Counter::kInvert);
}

struct Row
{
    int type;
    const char* name;
};

const Row rows[] = { { pid::chorus, "chorus" },       { pid::flanger, "flanger" },     { pid::phaser, "phaser" },
                     { pid::ensemble, "ensemble" },   { pid::doubler, "doubler" },     { pid::tremolo, "tremolo" },
                     { pid::autopan, "autopan" },     { pid::throb, "throb" },         { pid::swirl, "swirl" },
                     { pid::rotary, "rotary" },       { pid::ringmod, "ringmod" },     { pid::freqshift, "freqshift" },
                     { pid::fm, "fm" },               { pid::vocoder, "vocoder" },     { pid::wobble, "wobble" },
                     { pid::resonator, "resonator" }, { pid::midicc, "midicc" },       { pid::vinyl, "vinyl" },
                     { pid::tape, "tape" } };

const bool registered = []
{
    for (const auto& r : rows)
    {
        benchmark::RegisterBenchmark ((juce::String ("pictureFrame/scope/") + r.name).toRawUTF8(),
                                      [t = r.type] (benchmark::State& s) { pictureFrame (s, t, 533, 244); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((juce::String ("pictureFrame/tile/") + r.name).toRawUTF8(),
                                      [t = r.type] (benchmark::State& s) { pictureFrame (s, t, 43, 28); })
            ->Unit (benchmark::kMicrosecond);
    }
    return true;
}();
} // namespace
