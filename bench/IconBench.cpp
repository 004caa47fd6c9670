// The effect pictures as the editor runs them: nine chain tiles and one scope-size picture, ticked once per
// display frame and painted when they ask for it. Moving: audio levels, published values and modulation change
// every frame. At rest: nothing changes, so ticking should cost next to nothing and nothing repaints.
#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/icons/AnimatedIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
using namespace lumvar;

void set (LumvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.stateTree.getParameter (id);
    if (param == nullptr)
        param = p.effectTree.getParameter (id);
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct Picture
{
    std::unique_ptr<ui::AnimatedIcon> icon;
    juce::Image image;
    int slot;
};

/** Nine occupied slots, a tile picture for each and the scope's picture of the selected one. */
struct PictureSet
{
    static constexpr int types[9] = { pid::comp, pid::eq, pid::filterladder, pid::gain, pid::utility,
                                      pid::loudness, pid::toneeq, pid::pan, pid::bell };
    // One modulated parameter per slot, swept while moving.
    static constexpr const char* swept[9] = { "threshold", "band1.gain", "cutoff", "gain", nullptr,
                                              "amount", "tone", "pan", "gain" };

    PictureSet()
    {
        for (int slot = 0; slot < 9; ++slot)
        {
            set (p, slotTypeId (slot), (float) types[slot]);
            set (p, slotEnabledId (slot), 1.0f);
            pictures.push_back ({ ui::makeIcon (types[slot], slot, p.effectTree, p.modulation),
                                  juce::Image (juce::Image::ARGB, 43, 28, true, juce::SoftwareImageType()), slot });
        }
        pictures.push_back ({ ui::makeIcon (types[1], 1, p.effectTree, p.modulation),
                              juce::Image (juce::Image::ARGB, 262, 167, true, juce::SoftwareImageType()), 1 });
        for (int slot = 0; slot < 9; ++slot)
            if (swept[slot] != nullptr)
                sweptTargets[(size_t) slot] = p.modulation.findTarget (effectParamPrefix (slot, (EffectType) types[slot]) + swept[slot]);
        for (auto& pic : pictures)
            paint (pic);
    }

    /** What the audio thread would have published since the last frame. */
    void publish (int frame)
    {
        const float wobble = std::sin ((float) frame * 0.37f);
        for (int slot = 0; slot < 9; ++slot)
        {
            auto& levels = p.modulation.levels[(size_t) slot];
            levels.inputDb.store (-18.0f + 6.0f * wobble, std::memory_order_relaxed);
            levels.outputDb.store (-20.0f + 5.0f * wobble, std::memory_order_relaxed);
            auto& indicator = p.modulation.indicators[(size_t) slot].values;
            indicator[0].store (0.05f + 0.02f * wobble, std::memory_order_relaxed);
            indicator[1].store (0.01f, std::memory_order_relaxed);
            indicator[2].store (0.004f, std::memory_order_relaxed);
            indicator[3].store ((float) frame, std::memory_order_relaxed);
            if (auto* target = sweptTargets[(size_t) slot])
            {
                const float lo = target->range.start, hi = target->range.end;
                target->display.store (lo + (hi - lo) * (0.5f + 0.3f * wobble), std::memory_order_relaxed);
            }
        }
    }

    static void paint (Picture& pic)
    {
        pic.image.clear (pic.image.getBounds());
        juce::Graphics g (pic.image);
        pic.icon->paint (g, pic.image.getBounds().toFloat(), juce::Colour (0xfff2b46b));
    }

    /** One display frame; how many pictures repainted. */
    int frame()
    {
        int repaints = 0;
        for (auto& pic : pictures)
            if (pic.icon->tick (1.0f / 60.0f))
            {
                paint (pic);
                ++repaints;
            }
        return repaints;
    }

    LumvarAudioProcessor p;
    std::vector<Picture> pictures;
    std::array<ModulationEngine::Target*, 9> sweptTargets {};
};

void setCounters (benchmark::State& state, double repaints)
{
    // The share of one core, in percent, that 60 such frames a second take.
    state.counters["core_percent_at_60fps"] = benchmark::Counter (1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
    state.counters["repaints_per_frame"] = repaints;
}

void picturesMoving (benchmark::State& state)
{
    PictureSet set;
    int frame = 0, repaints = 0;
    for (auto _ : state)
    {
        set.publish (++frame);
        repaints += set.frame();
    }
    setCounters (state, (double) repaints / (double) std::max (frame, 1));
}

void picturesAtRest (benchmark::State& state)
{
    PictureSet set;
    for (int i = 0; i < 600 && set.frame() > 0; ++i)
        ;
    int frames = 0, repaints = 0;
    for (auto _ : state)
    {
        repaints += set.frame();
        ++frames;
    }
    setCounters (state, (double) repaints / (double) std::max (frames, 1));
}
} // namespace

BENCHMARK (picturesMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK (picturesAtRest)->Unit (benchmark::kMicrosecond);
