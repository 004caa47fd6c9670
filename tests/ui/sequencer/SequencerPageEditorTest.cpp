/*
 * Drives the plugin editor from a parameter's route menu to rendered audio. A row is added for a
 * slot's gain, four of its steps are painted with mouse clicks, and the processor then renders one
 * pass of 16 steps whose levels are compared step by step. The test ends by hiding and reopening
 * the page to see its timers stop and start again.
 */
#include "ui/panel/RouteMenu.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The timers are private bases; a C-style cast reaches such a base without widening the classes for tests.
template <class T>
bool ticking (T& c)
{
    // Without this check, a C-style cast to an unrelated type would still compile, as a
    // reinterpret_cast, and isTimerRunning would read the wrong memory.
    static_assert (std::is_base_of_v<ui::FrameTimer, T>, "the cast below would not reach a timer");
    return ((ui::FrameTimer&) c).isTimerRunning();
}

constexpr int routeMenuSequencerRow = 200;
constexpr int stepLengthEighth = 6;   // "1/8", one step 0.25 s at 120 bpm
const std::vector<int> painted { 2, 5, 9, 12 };
} // namespace

// The whole way a user takes: a row for a slot's gain from its knob's menu, four steps painted on the page,
// and the slot's output louder on exactly those steps when the processor plays.
TEST (SequencerPageEditor, PaintedStepsChangeTheRenderedAudioOnThoseSteps)
{
    LUMVARA_REQUIRE_DISPLAY();
    ProcessorRig rig (48000.0, 512);
    auto& p = rig.processor();
    p.modulation.getSequencer().clearAll();
    ASSERT_TRUE (rig.set (slotTypeId (0), (float) pid::gain));
    ASSERT_TRUE (rig.set (slotEnabledId (0), 1.0f));
    pumpMessages (50);

    auto editor = openEditor (p);
    DesktopHost host (*editor, 960, 668);
    host.setWantsKeyboardFocus (true);
    host.grabKeyboardFocus();
    EditorInspector in { *editor };

    const auto dest = slotGainId (0);
    ui::RouteMenuListing listed;
    juce::PopupMenu menu;
    listed = ui::fillRouteMenu (menu, p.modulation, dest, true);
    // The menu's result is applied directly instead of clicking a popup; it needs the listing that
    // fillRouteMenu returned for the same destination.
    ASSERT_TRUE (ui::applyRouteMenuResult (routeMenuSequencerRow, p.modulation, dest, listed, &p.undoManager));

    host.click (host.centreOf (in.presetBar().pageButton (2)));
    ASSERT_EQ (editor->getCurrentPage(), 2);
    auto& panel = *in.modView().sequencerPanel;
    ASSERT_TRUE (panel.isShowing());
    EXPECT_TRUE (ticking (panel));
    ui::SequencerPanel::RowStrip* strip = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto& s : panel.getStrips())
            if (s->getDestination() == dest)
                strip = s.get();
        return strip != nullptr;
    }, 400)) << "the new row's strip appears within a poll";
    ASSERT_FALSE (strip->isGateRow());
    EXPECT_EQ (strip->title.getText(), "1 " + juce::String (effectDisplayName (pid::gain)) + " - Gain");

    strip->stepLengthBox.setSelectedId (stepLengthEighth, juce::sendNotificationSync);
    auto& grid = *strip->grid;
    const float cellW = (float) grid.getWidth() / 32.0f;
    // Each click lands in the middle of a cell, so step 5 is hit at 5.5 cell widths. Two pixels
    // below the top edge paints the full value of 1.0 that is expected below.
    for (int step : painted)
        host.click (host.at (grid, { ((float) step + 0.5f) * cellW, 2.0f }));

    auto& seq = p.modulation.getSequencer();
    const auto row = seq.getRow (seq.findRow (dest));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (row.steps[(size_t) i], std::find (painted.begin(), painted.end(), i) != painted.end() ? 1.0f : 0.0f) << i;

    host.screenshot ("sequencer-page-full");
    host.click (host.centreOf (panel.getSceneBar().bareButton));
    EXPECT_FALSE (strip->muteButton.isVisible());
    host.screenshot ("sequencer-page-bare");
    host.click (host.centreOf (panel.getSceneBar().fullButton));

    // 16 steps of a quarter second at the default tempo.
    const int stepSamples = 12000;
    const auto out = rig.render (makeSignal (Signal::sine, 16 * stepSamples, 48000.0, 440.0, 0.1f));
    ASSERT_EQ (countNonFinite (out), 0);
    std::vector<float> levelDb;
    // Only the middle half of a step is measured, which keeps the changes at its edges out: step 2
    // starts at sample 24000 and is measured from 27000 to 33000. The -120 dB floor keeps a silent
    // step finite.
    for (int i = 0; i < 16; ++i)
        levelDb.push_back (juce::Decibels::gainToDecibels (rms (out, 0, i * stepSamples + stepSamples / 4, stepSamples / 2), -120.0f));

    // loudest ends as the lowest level among the painted steps and quiet as the highest among the
    // others, so their difference is the worst case. Painted steps at -10 and -12 dB against
    // others at -30 and -28 dB give 16 dB.
    float quiet = -1000.0f, loudest = 1000.0f;
    for (int i = 0; i < 16; ++i)
    {
        const bool isPainted = std::find (painted.begin(), painted.end(), i) != painted.end();
        std::cout << "step " << i << (isPainted ? " painted " : "         ") << levelDb[(size_t) i] << " dB\n";
        if (isPainted)
            loudest = juce::jmin (loudest, levelDb[(size_t) i]);
        else
            quiet = juce::jmax (quiet, levelDb[(size_t) i]);
    }
    EXPECT_GT (loudest - quiet, 12.0f) << "every painted step is louder than every other";

    // The page's timers stop while it is hidden.
    host.click (host.centreOf (in.presetBar().pageButton (2)));
    // The page button toggles: clicking it while its page is open leads back to page 0.
    ASSERT_EQ (editor->getCurrentPage(), 0);
    EXPECT_FALSE (ticking (panel));
    EXPECT_FALSE (ticking (panel.getSceneBar()));
    EXPECT_FALSE (ticking (grid));
    host.click (host.centreOf (in.presetBar().pageButton (2)));
    EXPECT_TRUE (ticking (panel));
    EXPECT_TRUE (ticking (panel.getSceneBar()));
    EXPECT_TRUE (ticking (grid));
}
