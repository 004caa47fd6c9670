// The effect pictures as the editor runs them: nine chain tiles and one scope-size picture, ticked once per
// display frame and painted when they ask for it. Moving: audio levels, published values and modulation change
// every frame. At rest: nothing changes, so ticking should cost next to nothing and nothing repaints.
#include "BenchParameters.h"
#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/icons/AnimatedIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
using namespace lumvar;

using bench::setParameter;

// One picture together with the pixels it paints into. The icon is owned here, so a Picture can be
// moved into the vector but not copied.
struct Picture
{
    std::unique_ptr<ui::AnimatedIcon> icon;
    juce::Image image;
    int slot;
};

/** The types in the nine slots, one modulated parameter per slot swept while moving, and the slot the scope shows. */
struct Lineup
{
    // Effect type ids, indexed by slot.
    int types[9];
    // Parameter names without their slot and type prefix, matched by position to the types. A null
    // entry leaves that slot without a swept parameter.
    const char* swept[9];
    // Index from 0 to 8 into both arrays.
    int scopeSlot;
};

// Slot 4, the utility, has no swept parameter. Scope slot 1 picks the eq, so that picture is built
// twice: once as a tile and once at scope size.
const Lineup curvesAndUtilities { { pid::comp, pid::eq, pid::filterladder, pid::gain, pid::utility, pid::loudness,
                                    pid::toneeq, pid::pan, pid::bell },
                                  { "threshold", "band1.gain", "cutoff", "gain", nullptr, "amount", "tone", "pan", "gain" },
                                  1 };
const Lineup modulation { { pid::chorus, pid::flanger, pid::phaser, pid::ensemble, pid::doubler, pid::tremolo,
                            pid::autopan, pid::throb, pid::swirl },
                          { "depth", "feedback", "center", "depth", "mix", "depth", "depth", "depth", "frequency" },
                          1 };
const Lineup oscillatorsAndObjects { { pid::rotary, pid::ringmod, pid::freqshift, pid::fm, pid::vocoder, pid::wobble,
                                       pid::resonator, pid::vinyl, pid::tape },
                                     { "balance", "freq", "shift", "depth", "shift", "amount", "brightness", "wear", "hiss" },
                                     1 };

// The first three slots sweep nothing and move only through levels and indicators, so the scope is
// set to slot 5, whose cutoff does sweep.
const Lineup dynamicsAndFilters { { pid::compress, pid::gate, pid::limiter, pid::lowshelf, pid::highshelf, pid::filterclean,
                                    pid::filterdiode, pid::filtersk, pid::filter101 },
                                  { nullptr, nullptr, nullptr, "gain", "gain", "cutoff", "cutoff", "cutoff", "cutoff" },
                                  5 };
const Lineup spectralPartials { { pid::spshift, pid::mirror, pid::rotate, pid::twist, pid::bandpass, pid::spread,
                                  pid::spcomp, pid::spreverb, pid::smear },
                                { "scale", "pivot", "rotate", "amount", "center", "amount", "threshold", "decay", "time" },
                                1 };
// The last four types repeat the first four of spectralPartials to fill all nine slots.
const Lineup spectralTimeAndBins { { pid::stretch, pid::cascade, pid::scatter, pid::lofi, pid::corrupt, pid::spshift,
                                     pid::mirror, pid::rotate, pid::twist },
                                   { "stretch", "center", nullptr, nullptr, "amount", "scale", "pivot", "rotate", "amount" },
                                   1 };

/** Nine occupied slots, a tile picture for each and the scope's picture of the selected one. */
struct PictureSet
{
    // Keeps pointers into the lineup instead of copying it, so the lineup must outlive the set;
    // the namespace-level constants do.
    explicit PictureSet (const Lineup& lineup) : types (lineup.types), swept (lineup.swept)
    {
        for (int slot = 0; slot < 9; ++slot)
        {
            setParameter (p, slotTypeId (slot), (float) types[slot]);
            setParameter (p, slotEnabledId (slot), 1.0f);
            pictures.push_back ({ ui::makeIcon (types[slot], slot, p.effectTree, p.modulation),
                                  juce::Image (juce::Image::ARGB, 43, 28, true, juce::SoftwareImageType()), slot });
        }
        // Added after the nine tiles, making ten pictures. It reads the same slot's modulation
        // data as that slot's tile.
        pictures.push_back ({ ui::makeIcon (types[lineup.scopeSlot], lineup.scopeSlot, p.effectTree, p.modulation),
                              juce::Image (juce::Image::ARGB, 262, 167, true, juce::SoftwareImageType()), lineup.scopeSlot });
        // Targets are looked up once here, so no parameter names are put together inside the timed
        // loop.
        for (int slot = 0; slot < 9; ++slot)
            if (swept[slot] != nullptr)
                sweptTargets[(size_t) slot] = p.modulation.findTarget (effectParamPrefix (slot, (EffectType) types[slot]) + swept[slot]);
        // A first paint for every picture, before any timing starts.
        for (auto& pic : pictures)
            paint (pic);
    }

    /** What the audio thread would have published since the last frame. */
    void publish (int frame)
    {
        // One swing lasts about 17 frames (2 pi / 0.37). At frame 1 the sine is about 0.36, giving
        // an input level near -15.8 dB and an output level near -18.2 dB.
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
            // Rises by one each frame, unlike the values above, which swing or stay fixed.
            indicator[3].store ((float) frame, std::memory_order_relaxed);
            // Null when the lineup names no parameter for this slot or the lookup gave none.
            if (auto* target = sweptTargets[(size_t) slot])
            {
                const float lo = target->range.start, hi = target->range.end;
                // The factor runs from 0.2 to 0.8, so the value stays clear of both ends of the
                // range: a range of 0 to 100 would sweep between 20 and 80.
                target->display.store (lo + (hi - lo) * (0.5f + 0.3f * wobble), std::memory_order_relaxed);
            }
        }
    }

    static void paint (Picture& pic)
    {
        // The image is kept between frames, so without clearing, translucent strokes would build
        // up over the previous picture.
        pic.image.clear (pic.image.getBounds());
        juce::Graphics g (pic.image);
        pic.icon->paint (g, pic.image.getBounds().toFloat(), juce::Colour (0xfff2b46b));
    }

    /** One display frame; how many pictures repainted. */
    int frame()
    {
        int repaints = 0;
        // Each tick is told that a sixtieth of a second passed, whatever the real time, so the
        // animation advances equally per iteration on any machine. Only a tick that returns true
        // leads to a paint, and the result lies between 0 and 10.
        for (auto& pic : pictures)
            if (pic.icon->tick (1.0f / 60.0f))
            {
                paint (pic);
                ++repaints;
            }
        return repaints;
    }

    const int* types;
    const char* const* swept;
    // Declared before the pictures and targets, so it is destroyed after the icons built from its
    // effectTree and modulation.
    LumvarAudioProcessor p;
    std::vector<Picture> pictures;
    std::array<ModulationEngine::Target*, 9> sweptTargets {};
};

// Rate and invert together yield time per iteration divided by 1/6000, which is seconds per frame
// times 60 frames times 100 percent. A frame of 50 microseconds reads as 0.3.
void setCounters (benchmark::State& state, double repaints)
{
    // The share of one core, in percent, that 60 such frames a second take.
    state.counters["core_percent_at_60fps"] = benchmark::Counter (1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
    state.counters["repaints_per_frame"] = repaints;
}

void picturesMoving (benchmark::State& state, const Lineup& lineup)
{
    PictureSet set (lineup);
    int frame = 0, repaints = 0;
    for (auto _ : state)
    {
        // The increment comes first, so the first published frame is 1, where the sine is already
        // off zero.
        set.publish (++frame);
        repaints += set.frame();
    }
    setCounters (state, (double) repaints / (double) std::max (frame, 1));
}

void picturesAtRest (benchmark::State& state, const Lineup& lineup)
{
    PictureSet set (lineup);
    // Lets animations started by construction run out before timing. It stops at the first frame
    // without a repaint, or after 600 frames (10 seconds of animation time), so a picture that
    // keeps moving can't hang the benchmark.
    for (int i = 0; i < 600 && set.frame() > 0; ++i)
        ;
    int frames = 0, repaints = 0;
    for (auto _ : state)
    {
        repaints += set.frame();
        ++frames;
    }
    // The floor of 1 avoids dividing by zero when the loop ran no iterations.
    setCounters (state, (double) repaints / (double) std::max (frames, 1));
}
} // namespace

// The second argument is only the name suffix, as in picturesMoving/curvesAndUtilities; the third
// is the lineup passed in. A new lineup needs both a moving and an at-rest line.
BENCHMARK_CAPTURE (picturesMoving, curvesAndUtilities, curvesAndUtilities)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesAtRest, curvesAndUtilities, curvesAndUtilities)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesMoving, modulation, modulation)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesAtRest, modulation, modulation)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesMoving, oscillatorsAndObjects, oscillatorsAndObjects)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesAtRest, oscillatorsAndObjects, oscillatorsAndObjects)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesMoving, dynamicsAndFilters, dynamicsAndFilters)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesAtRest, dynamicsAndFilters, dynamicsAndFilters)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesMoving, spectralPartials, spectralPartials)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesAtRest, spectralPartials, spectralPartials)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesMoving, spectralTimeAndBins, spectralTimeAndBins)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (picturesAtRest, spectralTimeAndBins, spectralTimeAndBins)->Unit (benchmark::kMicrosecond);
