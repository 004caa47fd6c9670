/*
 * Opens the real editor on a processor that a second thread feeds with a sine in real time. The
 * sound passes through the effect slot into its tap, and the scope draws it while the test pumps
 * messages, so checks wait or poll before they read. The processor is declared first, then the
 * audio thread, editor and window, so that they go away in the reverse order. CPU figures are
 * printed and recorded but have no limit to meet.
 */
#include "support/ThreadCpu.h"
#include "ui/scope/ScopeFixture.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;
using ui::FxScope;

namespace
{
/** A steady sine through the processor, one block at a time at the pace of real time, on a thread of its own. */
class ToneThread
{
public:
    // The processor is prepared and the tone is built before the thread starts, so the first block
    // finds both ready. The processor is held by reference and must outlive this object.
    ToneThread (LumvarAudioProcessor& proc, double hz, float amplitude) : p (proc)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        // A whole number of cycles, so that reading it round and round keeps the phase.
        const int cycle = (int) std::lround (rate / hz);
        // At 1 kHz a cycle is 48 samples, so the buffer holds 48 * 480 = 23040: both 480 whole
        // cycles and 48 whole blocks. The wrap then falls on a block edge and a cycle edge at
        // once. This needs a frequency that divides the rate evenly.
        tone = makeSignal (Signal::sine, cycle * blockSize, rate, hz, amplitude, p.getTotalNumInputChannels());
        worker = std::thread ([this] { play(); });
    }

    ~ToneThread()
    {
        // The order matters: the worker uses the processor until join returns, so resources are
        // released after that. Destroying a thread that is still joinable would end the program.
        stop = true;
        worker.join();
        p.releaseResources();
    }

private:
    void play()
    {
        // processBlock works in place, with inputs and outputs sharing one buffer, so it needs as
        // many channels as the larger of the two.
        juce::AudioBuffer<float> block (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        // 480 samples at 48000 a second last 10000 microseconds.
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
        auto due = std::chrono::steady_clock::now();
        for (int start = 0; ! stop; start = (start + blockSize) % tone.getNumSamples())
        {
            // The previous call left its output here. Clearing also silences channels that the
            // tone does not fill.
            block.clear();
            for (int ch = 0; ch < tone.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, tone, ch, start, blockSize);
            p.processBlock (block, midi);
            midi.clear();
            // The due time moves by whole periods from the start, not from when a block finished.
            // A block that runs late is followed by shorter waits, and the average pace stays that
            // of real time.
            due += period;
            std::this_thread::sleep_until (due);
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 480;
    LumvarAudioProcessor& p;
    juce::AudioBuffer<float> tone;
    // Set by the test's thread and read by the worker, hence atomic.
    std::atomic<bool> stop { false };
    std::thread worker;
};

void fillSlot (LumvarAudioProcessor& p, int slot, pid::EffectType type)
{
    setParameter (p, slotTypeId (slot), (float) type);
    setParameter (p, slotEnabledId (slot), 1.0f);
}

// The window refers to the editor without owning it, so it must be destroyed first. Callers get
// that by declaring the host after the editor.
std::unique_ptr<DesktopHost> showEditor (LumvarAudioProcessorEditor& editor, int width = LumvarAudioProcessorEditor::designWidth)
{
    return std::make_unique<DesktopHost> (editor, width, LumvarAudioProcessorEditor::designHeight);
}

/** The message thread's load over two seconds with everything shown, for the closing figures. */
void reportLoad (const juce::String& what)
{
    // Lets the work caused by the preceding click or opening settle, so that it does not count
    // towards the load.
    pumpMessages (300);
    // The load is a share of one second, so 0.05 is reported as 50 ms per second. Spaces in the
    // name become underscores for the recorded property.
    const double msPerSecond = messageThreadLoad (2000) * 1000.0;
    const auto text = juce::String (msPerSecond, 2) + " ms of message-thread CPU per second";
    ::testing::Test::RecordProperty (("load_" + what.replaceCharacter (' ', '_')).toStdString(), text.toStdString());
    std::printf ("editor with %s: %s\n", what.toRawUTF8(), text.toRawUTF8());
}
} // namespace

// The scope docked beside an effect, fed by the slot's tap while audio runs: a 1 kHz tone peaks in the 1 kHz
// column, and every view the buttons choose draws it; the choice outlives the editor.
TEST (ScopeInEditor, ShowsAToneInItsColumnInEveryView)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    fillSlot (p, 0, pid::gain);
    ToneThread audio (p, 1000.0, 0.5f);
    {
        auto editor = openEditor (p);
        EditorInspector in { *editor };
        auto host = showEditor (*editor);
        auto* scope = in.scope();
        ASSERT_NE (scope, nullptr);
        ASSERT_TRUE (scope->isShowing());
        EXPECT_EQ (scope->getView(), FxScope::spectrumView) << "the first editor opens on the spectrum";

        const int column = FxScope::columnOf (1000.0);
        // Audio starts on its own thread, so the moment the tone reaches the scope is not fixed.
        // The wait ends once the column is right and gives up after three seconds.
        ASSERT_TRUE (pumpUntil ([&] { return loudestColumn (*scope).column == column; }, 3000))
            << "loudest column " << loudestColumn (*scope).column;
        pumpMessages (300);   // a whole analysis window of the tone
        EXPECT_EQ (loudestColumn (*scope).column, column);
        const auto peak = loudestColumn (*scope);
        // Half scale is -6.02 dB, and the display's lift is zero at 1 kHz, so the level can be
        // compared directly.
        EXPECT_NEAR (peak.db, -6.0f, 1.5f);
        std::printf ("1 kHz tone at half scale reads %.1f dB in column %d\n", peak.db, peak.column);
        host->screenshot ("editor-scope-spectrum");
        reportLoad ("the scope's spectrum");

        host->click (host->centreOf (scope->getViewButton (FxScope::levelView)));
        // The click must reach the processor and not just the scope, because the processor is what
        // remains when the editor closes.
        EXPECT_EQ (p.scopeView, FxScope::levelView);
        pumpMessages (1200);
        EXPECT_NEAR (scope->peakPoint (FxScope::historyLength - 1), peak.db, 3.0f) << "the newest peak is the tone's";
        host->screenshot ("editor-scope-level");
        reportLoad ("the scope's level history");

        host->click (host->centreOf (scope->getViewButton (FxScope::offView)));
        EXPECT_EQ (p.scopeView, FxScope::offView);
        host->screenshot ("editor-scope-off");
        reportLoad ("the scope off");

        host->click (host->centreOf (scope->getViewButton (FxScope::sonogramView)));
        EXPECT_EQ (p.scopeView, FxScope::sonogramView);
        pumpMessages (1200);
        // No messages are pumped between this and the pixel check, so the row cannot move on
        // although audio keeps running.
        const int newest = (scope->getSonogramRow() + FxScope::sonogramRows - 1) % FxScope::sonogramRows;
        EXPECT_GT (scope->getSonogram().getPixelAt (column, newest).getBrightness(), 0.5f);
        host->screenshot ("editor-scope-sonogram");
        reportLoad ("the scope's sonogram");

        {
            const int r0 = scope->getSonogramRow();
            pumpMessages (1000);
            std::printf ("sonogram rows in a second of the display's blanks: %d\n",
                         (scope->getSonogramRow() - r0 + FxScope::sonogramRows) % FxScope::sonogramRows);
        }
        // Another slot's panel brings a new scope in the same view.
        juce::Component::SafePointer<FxScope> first (scope);
        fillSlot (p, 1, pid::gain);
        in.chainView().setSelectedSlot (1);
        pumpMessages (100);
        // The safe pointer turns null when the component is deleted. The plain scope pointer above
        // is dangling from here on, so the new scope is fetched afresh.
        EXPECT_EQ (first, nullptr);
        ASSERT_NE (in.scope(), nullptr);
        EXPECT_EQ (in.scope()->getView(), FxScope::sonogramView);
    }
    // The inner block has closed the first window and editor, so the view can only come from what
    // the processor kept.
    auto next = openEditor (p);
    EditorInspector in { *next };
    ASSERT_NE (in.scope(), nullptr);
    EXPECT_EQ (in.scope()->getView(), FxScope::sonogramView) << "the next editor opens in the view chosen last";
}

TEST (ScopeInEditor, EchoChamberViewBesideTheScope)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    fillSlot (p, 0, pid::echochamber);
    ToneThread audio (p, 1000.0, 0.25f);
    // Each width gets a new editor on the same processor, with the tone running on between them.
    for (const int width : { (int) LumvarAudioProcessorEditor::designWidth, 1200 })
    {
        SCOPED_TRACE (width);
        auto editor = openEditor (p);
        EditorInspector in { *editor };
        auto host = showEditor (*editor, width);
        ASSERT_NE (in.echoView(), nullptr);
        ASSERT_NE (in.scope(), nullptr);
        EXPECT_TRUE (in.echoView()->isShowing());
        EXPECT_TRUE (in.scope()->isShowing());
        EXPECT_FALSE (in.echoView()->showsBands());
        // Keeps the screenshots and load figures of the two layouts under separate names.
        const auto suffix = editor->isWideLayout() ? juce::String ("-wide") : juce::String();
        pumpMessages (500);
        host->screenshot ("editor-echo-taps" + suffix);
        reportLoad ("the echo view and the scope" + suffix);

        host->click (host->centreOf (*in.effectPanel()->getPageButtons()[3]));
        EXPECT_TRUE (in.echoView()->showsBands()) << "the Tone page pictures the bands";
        pumpMessages (300);
        host->screenshot ("editor-echo-bands" + suffix);
        // Goes back to the first page before this editor closes, as the next one is expected to
        // start without the bands.
        host->click (host->centreOf (*in.effectPanel()->getPageButtons()[0]));
    }
}
