// The real editor in a window on the display, its processor playing audio at the pace of real time on a thread of
// its own: the message thread's share of one core over several seconds of the display's frames, with nine busy
// pictures in the chain strip and the scope's large picture, at rest, and with the picker open and animating.
// Needs a display (DISPLAY); without one every row is skipped.
#include "BenchParameters.h"
#include "core/ParameterIds.h"
#include "support/ThreadCpu.h"
#include "support/VirtualDisplay.h"
#include "ui/picker/PickerLoops.h"
#include "ui/shell/EditorInspector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
using namespace lumvar;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

using bench::setParameter;

/** A 440 Hz sine with a slow swell, block by block at the pace of real time, as a host's audio thread plays. */
class Playback
{
public:
    explicit Playback (LumvarAudioProcessor& proc) : p (proc)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        worker = std::thread ([this] { play(); });
    }

    ~Playback()
    {
        stop = true;
        worker.join();
        p.releaseResources();
    }

    std::atomic<int> blocks { 0 };

private:
    void play()
    {
        juce::AudioBuffer<float> block (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
        auto due = std::chrono::steady_clock::now();
        double phase = 0.0;
        while (! stop)
        {
            block.clear();
            const float swell = 0.3f + 0.2f * (float) std::sin (0.01 * (double) blocks.load());
            for (int i = 0; i < blockSize; ++i, phase += 440.0 / rate)
            {
                const float v = swell * (float) std::sin (juce::MathConstants<double>::twoPi * (phase - std::floor (phase)));
                for (int ch = 0; ch < p.getTotalNumInputChannels(); ++ch)
                    block.setSample (ch, i, v);
            }
            p.processBlock (block, midi);
            midi.clear();
            ++blocks;
            due += period;
            std::this_thread::sleep_until (due);
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    LumvarAudioProcessor& p;
    std::atomic<bool> stop { false };
    std::thread worker;
};

/** Counts the display's frames and, lying under the whole editor, how often anything in the window was drawn. */
struct CountingHost : test::DesktopHost
{
    CountingHost (juce::Component& c, int w, int h) : DesktopHost (c, w, h), blank (this, [this] { ++frames; }) {}
    void paint (juce::Graphics& g) override
    {
        ++paints;
        DesktopHost::paint (g);
    }
    int paints = 0, frames = 0;
    juce::VBlankAttachment blank;
};

struct Load
{
    double threadShare = 0.0, processShare = 0.0, framesPerSecond = 0.0, paintsPerSecond = 0.0;
};

/** The message thread's and the whole process's CPU per second of wall time over a blocking pump. */
Load measure (CountingHost& host, int milliseconds)
{
    host.paints = host.frames = 0;
    const double thread0 = test::threadCpuSeconds(), process0 = processCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    test::pumpBlocking (milliseconds);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
    return { (test::threadCpuSeconds() - thread0) / wall, (processCpuSeconds() - process0) / wall,
             host.frames / wall, host.paints / wall };
}

void report (benchmark::State& state, const Load& load, double seconds)
{
    state.SetIterationTime (seconds);
    state.counters["message_thread_core_pct"] = 100.0 * load.threadShare;
    // A virtual display reports no refresh rate and its windows get 100 frames a second; the editor's work is per
    // frame, so this is what the same frames cost at 60 a second.
    if (load.framesPerSecond > 1.0)
        state.counters["message_thread_core_pct_at_60fps"] = 100.0 * load.threadShare * 60.0 / load.framesPerSecond;
    state.counters["process_core_pct"] = 100.0 * load.processShare;
    state.counters["display_frames_per_s"] = load.framesPerSecond;
    state.counters["window_paints_per_s"] = load.paintsPerSecond;
}

bool haveDisplay (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") != nullptr)
        return true;
    state.SkipWithError ("skipped: no display (set DISPLAY)");
    for (auto _ : state)
        ;
    return false;
}

/** Nine different types, each busy while audio plays, and the slot whose picture the scope shows. */
struct Chain
{
    int types[9];
    int selected;
};

const Chain modulationChain { { pid::chorus, pid::flanger, pid::phaser, pid::ensemble, pid::doubler, pid::tremolo,
                                pid::autopan, pid::throb, pid::swirl },
                              1 };
const Chain mixedChain { { pid::compress, pid::delay, pid::reverb, pid::granular, pid::rotary, pid::tape, pid::spshift,
                           pid::vinyl, pid::phaser },
                         8 };

constexpr int measureMs = 5000;

void fillChain (LumvarAudioProcessor& p, const Chain& chain)
{
    for (int slot = 0; slot < 9; ++slot)
    {
        setParameter (p, slotTypeId (slot), (float) chain.types[slot]);
        setParameter (p, slotEnabledId (slot), 1.0f);
    }
}

/** The editor open on a filled chain; with audio running or at rest, and the scope's view as given. */
void editorWindow (benchmark::State& state, const Chain& chain, bool audio, int scopeView)
{
    if (! haveDisplay (state))
        return;
    test::internWindowManagerAtoms();
    LumvarAudioProcessor p;
    fillChain (p, chain);
    p.scopeView = scopeView;
    auto playback = std::make_unique<Playback> (p);
    auto editor = openEditor (p);
    EditorInspector in { *editor };
    in.chainView().setSelectedSlot (chain.selected);
    CountingHost host (*editor, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    // Every picture made and the window's first exposure drawn; then, at rest, the pictures settle.
    test::pumpBlocking (1500);
    if (! audio)
    {
        playback.reset();
        test::pumpBlocking (1500);
    }
    for (auto _ : state)
        report (state, measure (host, measureMs), measureMs * 0.001);
    state.SetLabel (in.scope() != nullptr && in.scope()->isShowing() ? "scope showing" : "no scope");
}

/** The picker open over the editor, its loops decoded and playing. */
void pickerWindow (benchmark::State& state, bool audio)
{
    if (! haveDisplay (state))
        return;
    test::internWindowManagerAtoms();
    LumvarAudioProcessor p;
    fillChain (p, modulationChain);
    auto playback = std::make_unique<Playback> (p);
    if (! audio)
        playback.reset();
    auto editor = openEditor (p);
    EditorInspector in { *editor };
    CountingHost host (*editor, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    test::pumpBlocking (1000);
    auto& picker = in.effectPicker();
    const auto opening = std::chrono::steady_clock::now();
    picker.open (0, pid::none, -1);
    const double openMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - opening).count();
    auto store = ui::PickerLoops::instance();
    test::pumpUntil ([&] { return store->isDecoded(); }, 20000);
    // Each frame is composed at its tile's size the first time it shows; the figure is taken once every loop has
    // come round, and the first pass is given beside it.
    size_t longest = 0;
    for (const auto& t : picker.getTiles())
        if (const auto* loop = store->findLoop (t.type, t.variant))
            longest = std::max (longest, loop->base.size());
    const auto firstPass = measure (host, juce::jmax (1000, (int) (1000 * longest / 30) + 200));
    const int ticks0 = picker.repaintingTicks();
    for (auto _ : state)
        report (state, measure (host, measureMs), measureMs * 0.001);
    state.counters["first_pass_message_thread_core_pct"] = 100.0 * firstPass.threadShare;
    state.counters["open_ms"] = openMs;
    state.counters["picker_repainting_ticks_per_s"] = (picker.repaintingTicks() - ticks0) / (measureMs * 0.001);
    picker.close();
}

/** An empty window of the editor's size: what the message loop and the window cost without any editor. */
void emptyWindow (benchmark::State& state)
{
    if (! haveDisplay (state))
        return;
    test::internWindowManagerAtoms();
    juce::Component empty;
    CountingHost host (empty, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    test::pumpBlocking (1000);
    for (auto _ : state)
        report (state, measure (host, measureMs), measureMs * 0.001);
}

/** The processor with a filled chain beside an empty window, no editor, no audio: what the processor's own
    message-thread timers cost, so that an editor at rest can be compared with the window alone. */
void processorBesideEmptyWindow (benchmark::State& state)
{
    if (! haveDisplay (state))
        return;
    test::internWindowManagerAtoms();
    LumvarAudioProcessor p;
    fillChain (p, modulationChain);
    juce::Component empty;
    CountingHost host (empty, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    test::pumpBlocking (1000);
    for (auto _ : state)
        report (state, measure (host, measureMs), measureMs * 0.001);
}

void configure (benchmark::internal::Benchmark* b)
{
    b->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (emptyWindow)->Apply (configure);
BENCHMARK (processorBesideEmptyWindow)->Apply (configure);
BENCHMARK_CAPTURE (editorWindow, modulationAudioSpectrum, modulationChain, true, 1)->Apply (configure);
BENCHMARK_CAPTURE (editorWindow, modulationAudioScopeOff, modulationChain, true, 0)->Apply (configure);
BENCHMARK_CAPTURE (editorWindow, mixedAudioSpectrum, mixedChain, true, 1)->Apply (configure);
BENCHMARK_CAPTURE (editorWindow, modulationAtRest, modulationChain, false, 1)->Apply (configure);
BENCHMARK_CAPTURE (pickerWindow, withAudio, true)->Apply (configure);
BENCHMARK_CAPTURE (pickerWindow, atRest, false)->Apply (configure);
