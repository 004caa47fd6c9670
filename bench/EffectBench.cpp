/*
 * Measures what single effects cost per stereo block, calling their process method directly and
 * not through the processor's audio callback. A benchmark run builds its own processor, whose
 * parameters, modulation and tempo feed an effect made by createEffect and prepared for 512-sample
 * blocks. The plain per-type runs keep default settings at 44.1 kHz, while the budget rows apply
 * their settings first, run at 48 kHz and report a target share beside the timing. Those two
 * groups exist only once main has called the registration function; the echo chamber and pummel
 * cases register themselves during static initialisation.
 */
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
// Used by the plain per-type runs only, where a block lasts 512 / 44100 = 11.61 ms. The budget
// rows, echo chamber and pummel run at 48 kHz, where it lasts 10.67 ms, so equal microseconds mean
// a different share of a core.
constexpr double rate = 44100.0;
constexpr int block = 512;

/** Times stereo blocks of noise made beforehand through a fresh effect prepared at the rate. */
void timeBlocks (benchmark::State& state, Effect& effect, double sampleRate)
{
    // Preparing happens outside the timed work, and with the same block length as the buffer
    // below, so process is not handed more samples than it was prepared for.
    effect.prepare (sampleRate, block);
    juce::AudioBuffer<float> buffer (2, block);
    // The namespace must stay in this call: a bare timeBlocks would find the wrapper itself, which
    // hides the shared function of the same name inside this unnamed namespace.
    bench::timeBlocks (state, { sampleRate, block }, buffer, [&] (juce::AudioBuffer<float>& b) { effect.process (b); });
}

// Runs one type as a fresh processor leaves it. Unlike runCase it writes no slot type or settings
// and runs no modulation pass before the effect is made.
void runEffect (benchmark::State& state, int type)
{
    // Declared before the effect, and so destroyed after it, because createEffect is handed this
    // object's modulation, tempo and the address of its sidechain.
    LumvarAudioProcessor processor;
    const auto prefix = effectParamPrefix (0, (EffectType) type);
    auto effect = createEffect ((EffectType) type, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    // Registration has already dropped the types that give null, so this guards against a type
    // that stops being created later. The return comes before the measuring loop starts, so the
    // row shows an error and no time.
    if (effect == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    timeBlocks (state, *effect, rate);
}
/** A parameter of the case's effect, by its id without the prefix, in its own units. */
struct Setting { const char* id; float value; };

// One row of the budget table. The name becomes the benchmark's full name, and the settings are
// applied in the order listed, each id joined to the prefix of slot 0; an id found in neither tree
// skips the row instead of timing the wrong setup.
struct Case
{
    const char* name;
    int type;
    // Reported only, never enforced: a row over its budget still passes. At 48 kHz a block lasts
    // 10.67 ms, so 0.30 allows 32 microseconds a block and 1.00 about 107.
    double budgetPercent;   // of one core
    std::vector<Setting> settings;
};

/** The budget conditions: 48 kHz, 512-sample stereo blocks of white noise at -12 dBFS RMS. */
void runCase (benchmark::State& state, const Case& c)
{
    constexpr double budgetRate = 48000.0;
    LumvarAudioProcessor processor;
    const auto prefix = effectParamPrefix (0, (EffectType) c.type);
    // Looks in the state tree first and in the effect tree if that has no such id, then returns
    // whether a parameter was found. Values come in the parameter's own units and are converted
    // because the host call takes a normalised 0 to 1.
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
    // One modulation pass, run after the last setting is written and before the effect is created
    // and prepared. A setting added to this function belongs above it, or the pass will not have
    // seen the value.
    processor.modulation.process (0, true);

    auto effect = createEffect ((EffectType) c.type, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    if (effect == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    effect->prepare (budgetRate, block);

    // 64 blocks of 512 make 32768 samples a channel, about 0.68 s of noise before it repeats.
    constexpr int blocks = 64;
    // Uniform noise between -A and A has an RMS of A / sqrt(3), so the peak is raised by sqrt(3)
    // to reach the wanted level: 0.2512 * 1.732 gives A = 0.435, whose RMS is 0.2512, or -12 dBFS.
    const float amplitude = std::pow (10.0f, -12.0f / 20.0f) * std::sqrt (3.0f);
    juce::AudioBuffer<float> noise (2, block * blocks);
    // The fixed seed gives the same noise on each run and for each row, so a change in a figure
    // does not come from the input.
    juce::Random random (11);
    // The first channel is filled to its end before the second, which continues the random
    // sequence. Left and right therefore carry different noise, not a mono signal.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> buffer (2, block);
    int next = 0;
    // The first callback is the work to measure and the second supplies the input. The effect
    // works on the buffer itself, so without new input it would be fed its own output and the
    // level would drift from the budget's.
    bench::timeBlocks (state, { budgetRate, block }, buffer, [&] (juce::AudioBuffer<float>& b) { effect->process (b); },
                       [&]
                       {
                           for (int ch = 0; ch < 2; ++ch)
                               buffer.copyFrom (ch, 0, noise, ch, next * block, block);
                           // Wraps from block 63 to 0, so next * block never passes 63 * 512 =
                           // 32256 and the copy stays inside the noise.
                           next = (next + 1) % blocks;
                       });
    state.counters["budget_percent"] = c.budgetPercent;
}

const std::vector<Case>& budgetCases()
{
    // Static because the registered benchmarks hold references to these rows and run only after
    // registration has returned. A local or copied list would leave those references dangling.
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
        { "budget/ringmod", pid::ringmod, 0.30, {} },
        { "budget/freqshift", pid::freqshift, 0.30, {} },
        { "budget/tremolo", pid::tremolo, 0.30, {} },
        { "budget/autopan", pid::autopan, 0.30, {} },
        { "budget/autopan/Motion", pid::autopan, 0.30, { { "voicing", 1.0f } } },
        { "budget/rotary", pid::rotary, 0.30, {} },
        { "budget/tape", pid::tape, 0.30, {} },
        { "budget/vinyl", pid::vinyl, 0.30, {} },
        { "budget/reflect", pid::reflect, 0.30, {} },
        { "budget/fm", pid::fm, 0.30, {} },
        { "budget/splinter", pid::splinter, 0.34, {} },
        { "budget/duck", pid::duck, 0.17, {} },
        { "budget/ensemble", pid::ensemble, 0.50, {} },
        { "budget/octaver", pid::octaver, 0.50, {} },
        { "budget/octaver/allVoices", pid::octaver, 0.50, { { "sub2", 0.5f }, { "up", 0.5f }, { "voice", 0.5f } } },
        { "budget/multiband", pid::multiband, 0.70, {} },
        { "budget/limiter", pid::limiter, 0.16, {} },
        { "budget/compress", pid::compress, 0.17, {} },
        { "budget/gate", pid::gate, 0.17, {} },
        { "budget/transient", pid::transient, 0.17, {} },
        { "budget/clipper", pid::clipper, 1.00, {} },
        { "budget/wavefolder", pid::wavefolder, 1.00, {} },
        { "budget/crush", pid::crush, 0.30, {} },
        { "budget/pan", pid::pan, 0.05, {} },
        { "budget/gain", pid::gain, 0.05, {} },
        { "budget/utility", pid::utility, 0.05, {} },
        { "budget/midicc", pid::midicc, 0.05, {} },
        { "budget/bell", pid::bell, 0.42, {} },
        { "budget/echochamber/Single", pid::echochamber, 0.34, { { "mode", 0.0f } } },
        { "budget/echochamber/Dual", pid::echochamber, 0.34, { { "mode", 1.0f } } },
        { "budget/echochamber/Ping-Pong", pid::echochamber, 0.34, { { "mode", 2.0f } } },
        { "budget/echochamber/Rhythm", pid::echochamber, 0.34, { { "mode", 3.0f } } },
        { "budget/delay", pid::delay, 0.13, {} },
        { "budget/delay/heaviest", pid::delay, 0.13, { { "time", 2000.0f }, { "mode", 0.0f }, { "toneOn", 1.0f } } },
        { "budget/reverb", pid::reverb, 0.50, {} },
        { "budget/reverb/heaviest", pid::reverb, 0.50,
          { { "size", 1.0f }, { "rt60", 30.0f }, { "preDelay", 200.0f }, { "tone", 5000.0f }, { "hpf", 200.0f } } },
        { "budget/chorus", pid::chorus, 0.50, {} },
        { "budget/chorus/heaviest", pid::chorus, 0.50, { { "depth", 1.0f }, { "feedback", 0.95f }, { "rate", 12.0f } } },
        { "budget/flanger", pid::flanger, 0.26, {} },
        { "budget/flanger/heaviest", pid::flanger, 0.26, { { "depth", 1.0f }, { "feedback", 0.95f }, { "rate", 12.0f } } },
        { "budget/phaser", pid::phaser, 0.36, {} },
        { "budget/phaser/heaviest", pid::phaser, 0.36, { { "stages", 5.0f }, { "feedback", 0.95f }, { "depth", 1.0f },
                                                         { "notch", 1.0f } } },
        { "budget/dubecho", pid::dubecho, 0.13, {} },
        { "budget/dubecho/heaviest", pid::dubecho, 0.13, { { "wow", 1.0f }, { "pingpong", 1.0f }, { "duck", 50.0f },
                                                            { "feedback", 1.2f }, { "drive", 1.0f } } },
        { "budget/spring", pid::spring, 0.50, {} },
        { "budget/spring/heaviest", pid::spring, 0.50, { { "decay", 6.0f }, { "length", 1.0f }, { "drip", 1.0f } } },
        { "budget/pitch", pid::pitch, 0.30, {} },
        { "budget/pitch/heaviest", pid::pitch, 0.30, { { "window", 200.0f }, { "spread", 50.0f }, { "feedback", 0.9f } } },
        { "budget/shimmer", pid::shimmer, 0.50, {} },
        { "budget/shimmer/heaviest", pid::shimmer, 0.50, { { "size", 1.0f }, { "decay", 1.0f }, { "shimmer", 1.0f },
                                                           { "pitch", 24.0f } } },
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
        { "budget/swirl", pid::swirl, 0.36, {} },
        { "budget/swirl/PM 24", pid::swirl, 0.36, { { "style", 17.0f } } },
        { "budget/swirl/Super 12", pid::swirl, 0.36, { { "style", 0.0f } } },
        { "budget/swirl/Custom 7x22", pid::swirl, 0.36, { { "style", 69.0f } } },
        { "budget/swirl/Basement+Fat", pid::swirl, 0.36, { { "style", 67.0f }, { "analog", 2.0f } } },
        { "budget/swirl/Classic 2+Digital", pid::swirl, 0.36, { { "style", 47.0f }, { "analog", 0.0f } } },
        { "budget/twinfilter", pid::twinfilter, 0.42, {} },
        { "budget/twinfilter/Squash+parallel+8poles", pid::twinfilter, 0.42,
          { { "style", 2.0f }, { "filter2", 1.0f }, { "parallel", 1.0f }, { "poles1", 3.0f }, { "poles2", 3.0f },
            { "shape2", 1.0f }, { "res1", 0.8f } } },
        { "budget/twinfilter/Dirt+series+moving", pid::twinfilter, 0.42,
          { { "style", 3.0f }, { "filter2", 1.0f }, { "shape1", 1.0f }, { "freqMod1", 2.0f }, { "resMod1", 6.0f } } },
        { "budget/overload/Tape", pid::overload, 1.00, { { "style", 0.0f } } },
        { "budget/overload/Console", pid::overload, 1.00, { { "style", 1.0f } } },
        { "budget/overload/Germanium", pid::overload, 1.00, { { "style", 2.0f } } },
        { "budget/overload/Triode", pid::overload, 1.00, { { "style", 3.0f } } },
        { "budget/overload/Pentode", pid::overload, 1.00, { { "style", 4.0f } } },
        { "budget/throb", pid::throb, 0.30, {} },
        { "budget/throb/Digital", pid::throb, 0.30, { { "style", 0.0f } } },
        { "budget/throb/Crunch", pid::throb, 0.30, { { "style", 5.0f } } },
        { "budget/throb/Custom+Clean+dynamics", pid::throb, 0.30,
          { { "shape", 18.0f }, { "style", 1.0f }, { "width", 0.5f }, { "rateMod", 3.0f }, { "depthMod", 0.5f },
            { "threshold", -40.0f } } },
        // A threshold inside the noise's level range, so the follower keeps bending rate and depth.
        { "budget/throb/Custom+Clean+moving dynamics", pid::throb, 0.30,
          { { "shape", 18.0f }, { "style", 1.0f }, { "width", 0.5f }, { "rateMod", 3.0f }, { "depthMod", 0.5f },
            { "threshold", -18.0f } } },
        // The first types, so that every type has a row against its budget.
        { "budget/eq", pid::eq, 0.42, {} },
        { "budget/filterclean", pid::filterclean, 0.42, {} },
        { "budget/filterladder", pid::filterladder, 0.42, {} },
        { "budget/filterdiode", pid::filterdiode, 0.42, {} },
        { "budget/filtersk", pid::filtersk, 0.42, {} },
        { "budget/filter101", pid::filter101, 0.42, {} },
        { "budget/comp", pid::comp, 0.17, {} },
        { "budget/sat", pid::sat, 1.00, {} },
        { "budget/lowshelf", pid::lowshelf, 0.42, {} },
        { "budget/highshelf", pid::highshelf, 0.42, {} },
        // Delays of a fractional number of samples at 48 kHz, so that every read interpolates.
        { "budget/echochamber/Single+fractional", pid::echochamber, 0.34, { { "mode", 0.0f }, { "time", 333.33f } } },
        { "budget/echochamber/Dual+fractional", pid::echochamber, 0.34, { { "mode", 1.0f }, { "time", 333.33f }, { "time2", 201.7f } } },
    };
    return cases;
}
} // namespace

/** One benchmark per effect type that processes, named by its key; the rest are not listed. */
void registerEffectBenchmarks()
{
    // Serves only to find out which types can be created. The benchmarks registered below build
    // processors of their own when they run.
    LumvarAudioProcessor probe;
    // Type numbers start at 1 and the last one equals numEffectTypes, hence the inclusive
    // comparison.
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        const auto prefix = effectParamPrefix (0, (EffectType) type);
        if (createEffect ((EffectType) type, prefix, probe.modulation, probe.tempo, &probe.sidechain) == nullptr)
            continue;
        // The temporary string lives to the end of this statement, which is enough since the
        // library stores its own copy of the name. The type is captured by value because the loop
        // variable is gone when the benchmark runs.
        benchmark::RegisterBenchmark ((juce::String ("effect/") + effectKey (type)).toRawUTF8(),
                                      [type] (benchmark::State& s) { runEffect (s, type); })
            ->UseManualTime();
    }

    // Named cases at the budgets' conditions.
    for (const auto& c : budgetCases())
        benchmark::RegisterBenchmark (c.name, [&c] (benchmark::State& s) { runCase (s, c); })->UseManualTime();
}
} // namespace lumvar::bench

namespace lumvar::bench
{
namespace
{
// The echo chamber per mode, at 48 kHz with -12 dBFS white noise and otherwise default settings.
void echoChamberMode (benchmark::State& state, int mode)
{
    // Follows the order of runCase: slot type, then the effect's own parameter, then one
    // modulation pass, and only then the effect.
    LumvarAudioProcessor processor;
    if (auto* type = processor.stateTree.getParameter (slotPrefix (0) + "type"))
        type->setValueNotifyingHost (type->convertTo0to1 ((float) pid::echochamber));
    const auto prefix = effectParamPrefix (0, pid::echochamber);
    if (auto* p = processor.effectTree.getParameter (prefix + "mode"))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) mode));
    processor.modulation.process (0, true);
    auto effect = createEffect (pid::echochamber, prefix, processor.modulation, processor.tempo, &processor.sidechain);
    // Passes 48 kHz explicitly, not the file's 44.1 kHz constant, so these rows share the budget
    // rows' block length of 10.67 ms.
    timeBlocks (state, *effect, 48000.0);
}
} // namespace

// The second argument is a name suffix and the third the value for the mode parameter, the same
// numbers 0 to 3 as in the echo chamber's budget rows. Manual time means the library reports the
// durations handed to it, not the whole loop.
BENCHMARK_CAPTURE (echoChamberMode, single, 0)->UseManualTime();
BENCHMARK_CAPTURE (echoChamberMode, dual, 1)->UseManualTime();
BENCHMARK_CAPTURE (echoChamberMode, pingPong, 2)->UseManualTime();
BENCHMARK_CAPTURE (echoChamberMode, rhythm, 3)->UseManualTime();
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
    // The loops below write this value directly. No further modulation pass runs in this function,
    // so nothing here overwrites what they store.
    auto* darkness = processor.modulation.valuePointer (prefix + "darkness");
    if (effect == nullptr || darkness == nullptr)
    {
        state.SkipWithError ("no effect");
        return;
    }
    effect->prepare (fs, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (11);
    // Makes and times one block. The noise is written before the clock starts, so generating it is
    // not counted. Its range of -0.25 to 0.25 gives an RMS of 0.144, about -16.8 dBFS, which is
    // quieter than the budget rows.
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
    // Takes the vector by value, so sorting leaves the caller's times in order. The index is p
    // times the size, capped at the last element: of 2000 times, 0.5 picks index 1000 and 0.99
    // picks 1980, with 19 values above it. The vector must not be empty.
    auto percentile = [] (std::vector<double> v, double p)
    {
        std::sort (v.begin(), v.end());
        return v[(size_t) std::min ((double) v.size() - 1.0, p * (double) v.size())];
    };

    // 2000 blocks are 21.3 s of audio, or about 10.7 periods of the 0.5 Hz sweep, so the
    // percentiles cover the whole darkness range several times.
    constexpr int count = 2000;
    std::vector<double> still, swept;
    still.reserve (count);
    swept.reserve (count);
    for (auto _ : state)
    {
        // Both lists start afresh on each iteration, so the counters describe the last iteration
        // alone. The effect is not prepared again and carries its state from one pass into the
        // next.
        still.clear();
        swept.clear();
        // The still pass sits at the middle of the sweep's range, which is also where the sine
        // starts, so the change from one pass to the other brings no jump.
        darkness->store (0.5f);
        for (int b = 0; b < count; ++b)
            still.push_back (timeBlock());
        for (int b = 0; b < count; ++b)
        {
            // Time at the start of block b; darkness then holds for the whole block. A period of 2
            // s spans 187.5 blocks, so darkness moves by at most about 0.017 from one block to the
            // next while it travels between 0 and 1.
            const double t = b * block / fs;
            darkness->store ((float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t)));
            swept.push_back (timeBlock());
        }
    }
    const double steady = percentile (still, 0.5), p99 = percentile (swept, 0.99);
    state.counters["steady_median_us"] = steady;
    state.counters["swept_p99_us"] = p99;
    state.counters["still_p99_us"] = percentile (still, 0.99);
    // Compares the slow blocks of the sweep with a typical still block, so ordinary timing jitter
    // counts too. The next ratio divides by the still pass's own 99th percentile, which leaves
    // mostly what the movement adds.
    state.counters["p99_over_steady"] = p99 / steady;
    state.counters["p99_over_still_p99"] = p99 / percentile (still, 0.99);
    // Turns the median from microseconds into seconds and divides by the block's duration. A
    // median of 10.67 microseconds against 10.67 ms gives 0.1 percent of a core.
    state.counters["swept_percent"] = 100.0 * percentile (swept, 0.5) * 1.0e-6 / (block / fs);
}
} // namespace

// The count is fixed because one iteration already processes 4000 blocks, and at least one is
// needed for the percentiles to have data. The time the library prints spans both passes and the
// noise generation; the counters hold the per-block results.
BENCHMARK (pummelDarknessSweep)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace lumvar::bench
