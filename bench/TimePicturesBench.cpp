// One display frame of a picture (tick and paint) with audio levels and published values moving, at the chain
// tile's size and the scope view's: the echo, tape, ripple, pitch, string, grain and dynamics pictures.
#include "processor/LumvarAudioProcessor.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/picker/EffectCategories.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace lumvar;

constexpr int timeAndDynamicsTypes[] = { pid::delay, pid::dubecho, pid::echochamber, pid::twintap, pid::reverse,
                                         pid::shuffle, pid::slow, pid::stutter, pid::varispeed, pid::reflect,
                                         pid::reverb, pid::shimmer, pid::pitch, pid::octaver, pid::plate, pid::spring,
                                         pid::transient, pid::pummel, pid::clipper, pid::duck, pid::granular,
                                         pid::splinter, pid::multiband };

void timePictureFrame (benchmark::State& state)
{
    const auto type = (int) state.range (0);
    const bool scope = state.range (1) != 0;
    const int w = scope ? 400 : 43, h = scope ? 240 : 28;

    LumvarAudioProcessor p;
    auto icon = ui::makeIcon (type, 0, p.effectTree, p.modulation);
    if (icon == nullptr)
    {
        state.SkipWithError ("no picture");
        return;
    }
    auto& levels = p.modulation.levels[0];
    auto& indicator = p.modulation.indicators[0].values;
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    const auto colour = typeColour (type);

    int frame = 0;
    for (auto _ : state)
    {
        // A hit every third of a second over a moving bed, and indicators that keep changing.
        const float bed = -24.0f + 3.0f * std::sin ((float) frame * 0.7f);
        levels.inputDb.store (frame % 20 == 0 ? -6.0f : bed, std::memory_order_relaxed);
        levels.outputDb.store (bed - 2.0f, std::memory_order_relaxed);
        for (int k = 0; k < 3; ++k)
            indicator[(size_t) k].store (-3.0f - (float) k + std::sin ((float) frame * 0.3f), std::memory_order_relaxed);
        indicator[1].store (std::fmod ((float) frame / 30.0f, 1.0f), std::memory_order_relaxed);

        icon->tick (1.0f / 60.0f);
        image.clear (image.getBounds());
        juce::Graphics g (image);
        icon->paint (g, image.getBounds().toFloat(), colour);
        ++frame;
    }
    state.SetLabel (juce::String (effectKey (type)).toStdString() + (scope ? " scope" : " tile"));
    // The share of one core, in percent, that this picture takes at 60 frames a second.
    state.counters["core_percent_at_60fps"] = benchmark::Counter (1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
}

void timePictureArguments (benchmark::internal::Benchmark* b)
{
    for (const int type : timeAndDynamicsTypes)
        for (const int scope : { 0, 1 })
            b->Args ({ type, scope });
}
} // namespace

BENCHMARK (timePictureFrame)->Apply (timePictureArguments)->Unit (benchmark::kMicrosecond);
