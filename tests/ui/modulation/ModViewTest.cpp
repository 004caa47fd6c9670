#include "ui/modulation/ModView.h"

#include "support/ThreadCpu.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;
using ui::ModView;

// Two rows of four 2 px apart, the sequencer over the whole page; which of them shows is the mode's, and before
// the first mode every panel shows.
TEST (ModView, LaysOutEightLfoCellsAndShowsOneModeAtATime)
{
    LumvarAudioProcessor p;
    ModView view (p.stateTree, p.effectTree, p.modulation);
    view.setSize (966, 402);

    const int xs[] = { 0, 242, 484, 726 }, ys[] = { 0, 202 };
    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE (k);
        auto& panel = *view.lfoPanels[(size_t) k];
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (xs[k % 4], ys[k / 4], 240, 200));
        EXPECT_EQ (panel.getTitle(), "LFO " + juce::String (k + 1));
        EXPECT_EQ (view.getIndexOfChildComponent (&panel), k) << "the LFOs first, in order";
    }
    EXPECT_EQ (view.sequencerPanel->getBounds(), view.getLocalBounds());
    EXPECT_EQ (view.getIndexOfChildComponent (view.sequencerPanel.get()), 8);

    auto shown = [&] (bool lfos, bool sequencer)
    {
        for (auto& panel : view.lfoPanels)
            if (panel->isVisible() != lfos)
                return false;
        return view.sequencerPanel->isVisible() == sequencer;
    };
    EXPECT_EQ (view.getMode(), ModView::sequencerMode);
    EXPECT_TRUE (shown (true, true));
    view.setMode (ModView::lfoMode);
    EXPECT_TRUE (shown (true, false));
    view.setMode (ModView::sequencerMode);
    EXPECT_TRUE (shown (false, true));
    view.setMode (ModView::lfoMode);
    EXPECT_TRUE (shown (true, false));
}

// The LFO page of the real editor with audio running: the waves move, an LFO routed to another LFO's depth moves
// that knob's ring, the panels stop taking frames when the page goes. Its picture and the message thread's cost
// while it shows go to the artefacts and the test's output.
TEST (ModView, LfoPageInTheEditorWhileAudioRuns)
{
    LUMVARA_REQUIRE_DISPLAY();
    ProcessorRig rig (48000.0, 256);
    auto& p = rig.processor();
    rig.set ("lfo0.rate", 0.5f);
    rig.set ("lfo1.rate", 3.0f);
    rig.set ("lfo2.shape", 5.0f);   // S&H
    rig.set ("lfo2.rate", 4.0f);
    rig.set ("lfo3.shape", 1.0f);
    rig.set ("lfo3.sync", 1.0f);
    rig.set ("lfo4.shape", 4.0f);
    rig.set ("lfo5.shape", 2.0f);
    rig.set ("lfo5.depth", 0.6f);
    rig.set ("lfo6.shape", 3.0f);
    rig.set ("lfo7.phase", 0.25f);

    auto editor = openEditor (p);
    EditorInspector in { *editor };
    DesktopHost host (*editor, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    host.click (host.centreOf (in.presetBar().pageButton (3)));
    auto& view = in.modView();
    ASSERT_EQ (view.getMode(), ModView::lfoMode);
    ASSERT_TRUE (view.isShowing());
    EXPECT_FALSE (view.sequencerPanel->isVisible());
    auto& first = *view.lfoPanels[0];
    for (auto& panel : view.lfoPanels)
        EXPECT_TRUE (panel->isShowing() && panel->isVBlankAttached());
    EXPECT_TRUE (view.lfoPanels[3]->getDivisionKnob().isVisible()) << "LFO 4 is synced";

    auto& engine = p.modulation;
    ASSERT_GE (engine.getMatrix().addRoute ({ ModMatrix::lfoSource, 1, "lfo0.depth", engine.targetIndex ("lfo0.depth"), -0.5f }), 0);
    auto& depthRing = *first.getKnob (1).ring;

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto block = makeSignal (Signal::sine, 256, 48000.0, 440.0, 0.3f);
        while (running.load())
        {
            rig.render (block);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    float low = 0.0f;
    const bool swung = pumpUntil ([&]
    {
        low = juce::jmin (low, depthRing.offset());
        return low < -0.2f;
    }, 3000);
    EXPECT_TRUE (swung) << "the depth ring reached " << low;
    const auto before = host.screenshot();
    pumpMessages (300);
    const auto after = host.screenshot ("lfo-page");
    const auto waveArea = host.getLocalArea (&view.lfoPanels[1]->getWaveView(), view.lfoPanels[1]->getWaveView().getLocalBounds());
    bool moved = false;
    for (int y = waveArea.getY(); y < waveArea.getBottom() && ! moved; ++y)
        for (int x = waveArea.getX(); x < waveArea.getRight() && ! moved; ++x)
            moved = before.getPixelAt (x, y) != after.getPixelAt (x, y);
    EXPECT_TRUE (moved) << "LFO 2's wave moves";

    const double moving = messageThreadLoad (2000);

    // Once the audio stops, each wave is drawn once more and then left alone.
    running = false;
    audio.join();
    pumpMessages (200);
    for (auto& panel : view.lfoPanels)
        EXPECT_FALSE (panel->getWaveView().changedSincePaint());
    const double still = messageThreadLoad (2000);
    const auto figure = juce::String (moving * 100.0, 1) + " % of one core on the message thread with the LFO page "
                        "shown and audio running, " + juce::String (still * 100.0, 1) + " % once the audio stops";
    ::testing::Test::RecordProperty ("lfo_page_message_thread", figure.toStdString());
    std::printf ("%s\n", figure.toRawUTF8());

    host.click (host.centreOf (in.presetBar().pageButton (2)));
    EXPECT_EQ (view.getMode(), ModView::sequencerMode);
    for (auto& panel : view.lfoPanels)
        EXPECT_FALSE (panel->isVBlankAttached()) << "hidden panels take no frames";

    // The wide layout gives the page its tab: smaller cells, the same panels.
    host.setSize (1200, 668);
    ASSERT_TRUE (editor->isWideLayout());
    editor->setTab (4);
    EXPECT_EQ (view.getMode(), ModView::lfoMode);
    EXPECT_TRUE (first.isShowing() && first.isVBlankAttached());
    pumpMessages (100);
    host.screenshot ("lfo-page-wide");
}
