#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "ui/panel/RouteMenu.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// A curve drawn with the pencil on the selected slot's envelope page and routed to the slot's gain shapes what the
// processor plays: loud where the curve is up, quiet where it is down.
TEST (EnvelopeInEditor, DrawnCurveShapesTheRenderedLevel)
{
    LUMVARA_REQUIRE_DISPLAY();
    ProcessorRig rig (48000.0, 512);
    auto& p = rig.processor();
    setParameter (p, slotTypeId (0), (float) pid::utility);
    setParameter (p, slotGainId (0), -60.0f);
    setParameter (p, slotMixId (0), 100.0f);
    setParameter (p, "slot.0.env.a.grid", 1.0f);   // two cells
    setParameter (p, "slot.0.env.a.rate", 10.0f);  // one bar: 2 s at 120 BPM

    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    DesktopHost host (*editor, 960, 668);
    pumpMessages (300);
    EditorInspector in { *editor };
    auto* page = in.envelopePanelA();
    ASSERT_NE (page, nullptr);
    ASSERT_EQ (page->slot, 0);
    ASSERT_TRUE (page->isShowing());

    // Pencil on, then one stroke high across the first half and one low across the second.
    host.click (host.centreOf (page->pencilButton));
    ASSERT_TRUE (page->curveEditor->isPencilMode());
    auto& curve = *page->curveEditor;
    auto at = [&] (float x, float y) { return host.at (curve, { curve.pixelFromX (x), curve.pixelFromY (y) }); };
    host.dragFromTo (at (0.1f, 1.0f), at (0.4f, 1.0f));
    host.dragFromTo (at (0.6f, 0.0f), at (0.9f, 0.0f));
    pumpMessages (700);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Paint envelope");
    const auto drawn = p.modulation.envelope (0).getNodes();
    EXPECT_NEAR (evaluateCurve (drawn.data(), (int) drawn.size(), 0.25f), 1.0f, 1.0e-4f);
    EXPECT_NEAR (evaluateCurve (drawn.data(), (int) drawn.size(), 0.75f), 0.0f, 1.0e-4f);

    // Routed as the slot panel's route menu routes it: "Slot Env A" on the slot's gain.
    juce::PopupMenu menu;
    const auto listing = ui::fillRouteMenu (menu, p.modulation, slotGainId (0), true);
    ASSERT_TRUE (ui::applyRouteMenuResult (400, p.modulation, slotGainId (0), listing));
    ASSERT_EQ (p.modulation.getMatrix().numRoutes(), 1);

    const auto out = rig.render (makeSignal (Signal::sine, 96000, 48000.0, 440.0, 0.5f));
    EXPECT_EQ (countNonFinite (out), 0);
    const float high = rms (out, 0, 9600, 9600);    // 0.2 .. 0.4 s: the curve is up
    const float low = rms (out, 0, 57600, 9600);    // 1.2 .. 1.4 s: the curve is down
    std::printf ("level at a quarter of the cycle %.2f dB, at three quarters %.2f dB\n",
                 juce::Decibels::gainToDecibels (high, -200.0f), juce::Decibels::gainToDecibels (low, -200.0f));
    ::testing::Test::RecordProperty ("level_quarter_db", juce::String (juce::Decibels::gainToDecibels (high, -200.0f), 2).toStdString());
    ::testing::Test::RecordProperty ("level_three_quarters_db", juce::String (juce::Decibels::gainToDecibels (low, -200.0f), 2).toStdString());
    EXPECT_GT (high, 0.001f);
    EXPECT_GT (juce::Decibels::gainToDecibels (high, -200.0f) - juce::Decibels::gainToDecibels (low, -200.0f), 20.0f);

    // The page in each mode, as CI artefacts.
    const char* names[] = { "draw", "follow", "trigger", "random", "adsr" };
    for (int mode = 0; mode < 5; ++mode)
    {
        setParameter (p, "slot.0.env.a.mode", (float) mode);
        setParameter (p, "slot.0.env.a.polarity", mode == 2 ? 2.0f : (mode == 0 ? 1.0f : 0.0f));
        ASSERT_TRUE (pumpUntil ([&] { return page->shownMode == mode; }, 1000));
        pumpMessages (100);
        DesktopHost::saveArtifact (page->createComponentSnapshot (page->getLocalBounds()), juce::String ("envelope-page-") + names[mode]);
    }
    host.screenshot ("envelope-pages-in-editor");
}
