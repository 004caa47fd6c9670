// The filter, distortion and crusher pictures at 60 frames a second: at rest, while a setting glides, and the
// overload picture's worst frame, when its private effect runs on every tick.
#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/icons/AnimatedIcon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
using namespace lumvar;

struct Moving
{
    int type;
    const char* name;
    float low, high;   // the setting swept back and forth, in its own units
};

const Moving pictures[] = {
    { pid::sat, "drive", 0.0f, 24.0f },          { pid::comb, "frequency", 100.0f, 900.0f },
    { pid::crush, "smooth", 0.0f, 100.0f },      { pid::notch, "freq", 200.0f, 4000.0f },
    { pid::dualfilter, "freq", 200.0f, 4000.0f }, { pid::formant, "vowel", 0.0f, 4.0f },
    { pid::wavefolder, "fold", 0.0f, 1.0f },     { pid::twinfilter, "freq1", 0.2f, 0.8f },
    { pid::overload, "drive", 0.1f, 0.9f },      { pid::distortion, "drive", 0.0f, 100.0f },
    { pid::noise, "level", -40.0f, 0.0f },       { pid::magnetic, "amount", 10.0f, 90.0f },
    { pid::valve, "input", 0.2f, 0.8f },
};

/** Sets a parameter and its display value, as an unmodulated audio pass would. */
void setValue (LumvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.effectTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    if (auto* display = p.modulation.displayValuePointer (id))
        display->store (value, std::memory_order_relaxed);
}

/** One frame: every picture ticked and, when it asks, painted at scope size. */
void frame (std::vector<std::unique_ptr<ui::AnimatedIcon>>& icons, juce::Image& image)
{
    juce::Graphics g (image);
    for (auto& icon : icons)
        if (icon->tick (1.0f / 60.0f))
            icon->paint (g, image.getBounds().toFloat(), juce::Colour (0xff5aa9ff));
}

std::vector<std::unique_ptr<ui::AnimatedIcon>> makeAll (LumvarAudioProcessor& p, int slot)
{
    std::vector<std::unique_ptr<ui::AnimatedIcon>> icons;
    for (const auto& m : pictures)
        icons.push_back (ui::makeIcon (m.type, slot, p.effectTree, p.modulation));
    return icons;
}

void coreShareAt60 (benchmark::State& state)
{
    state.counters["core_percent_at_60fps"] = benchmark::Counter (1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
}

/** All thirteen pictures with nothing moving: the ticks find nothing to do and nothing repaints. */
void characterPicturesAtRest (benchmark::State& state)
{
    LumvarAudioProcessor p;
    auto icons = makeAll (p, 0);
    juce::Image image (juce::Image::ARGB, 480, 240, true, juce::SoftwareImageType());
    for (int i = 0; i < 120; ++i)
        frame (icons, image);
    for (auto _ : state)
        frame (icons, image);
    coreShareAt60 (state);
}

/** All thirteen pictures while each one's main setting sweeps: every frame recomputes and repaints them all. */
void characterPicturesMoving (benchmark::State& state)
{
    LumvarAudioProcessor p;
    auto icons = makeAll (p, 0);
    juce::Image image (juce::Image::ARGB, 480, 240, true, juce::SoftwareImageType());
    int n = 0;
    for (auto _ : state)
    {
        const float t = 0.5f + 0.5f * std::sin ((float) (n++) * 0.05f);
        for (const auto& m : pictures)
            setValue (p, effectParamPrefix (0, (EffectType) m.type) + m.name, m.low + (m.high - m.low) * t);
        frame (icons, image);
    }
    coreShareAt60 (state);
}

/** The overload picture alone while its drive sweeps, so its own effect runs on every tick: the mean and the
    worst frame it adds to the editor. */
void overloadPictureWorstFrame (benchmark::State& state)
{
    LumvarAudioProcessor p;
    const auto id = effectParamPrefix (0, pid::overload) + "drive";
    auto icon = ui::makeIcon (pid::overload, 0, p.effectTree, p.modulation);
    juce::Image image (juce::Image::ARGB, 480, 240, true, juce::SoftwareImageType());
    double worst = 0.0;
    int n = 0;
    for (auto _ : state)
    {
        setValue (p, id, 0.5f + 0.4f * std::sin ((float) (n++) * 0.05f));
        const auto start = std::chrono::steady_clock::now();
        if (icon->tick (1.0f / 60.0f))
        {
            juce::Graphics g (image);
            icon->paint (g, image.getBounds().toFloat(), juce::Colour (0xff5aa9ff));
        }
        worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_frame_us"] = worst;
    coreShareAt60 (state);
}
} // namespace

BENCHMARK (characterPicturesAtRest)->Unit (benchmark::kMicrosecond);
BENCHMARK (characterPicturesMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK (overloadPictureWorstFrame)->Unit (benchmark::kMicrosecond);
