#include "ui/modulation/LFOPanel.h"

#include "core/EffectTypes.h"
#include "modulation/ModulationEngine.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/look/SharedLookAndFeel.h"
#include "ui/panel/RouteMenu.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;
using ui::LFOPanel;

namespace
{
int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

/** The titles of the items of the menu window that is open now, in their order; empty when none is open. */
juce::StringArray openMenuItems()
{
    juce::StringArray titles;
    auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (window == nullptr)
        return titles;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* h = child->getAccessibilityHandler(); h != nullptr && h->getRole() == juce::AccessibilityRole::menuItem)
                titles.add (h->getTitle());
            walk (*child);
        }
    };
    walk (*window);
    return titles;
}

/** Presses a key in the open menu window, through its own peer. */
void pressInMenu (int keyCode)
{
    auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_TRUE (window != nullptr && window->getPeer() != nullptr);
    window->getPeer()->handleKeyPress (juce::KeyPress (keyCode));
}

bool closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    return pumpUntil ([] { return modalCount() == 0; }, 2000);
}

/** One LFO panel of a real processor, in a window of the size of a cell of the modulation page. */
struct PanelRig
{
    explicit PanelRig (int lfo = 0, int width = 240, int height = 200)
        : prefix ("lfo" + juce::String (lfo) + "."),
          panel (std::make_unique<LFOPanel> (p.stateTree, p.modulation, lfo)),
          host (*panel, width, height)
    {
        longPress->listenTo (host);
        settle();
    }

    ~PanelRig() { closeMenus(); }

    /** Lets the tree copy every pending value into the history, then starts from an empty one. */
    void settle()
    {
        pumpMessages (650);
        p.undoManager.clearUndoHistory();
    }

    float value (const char* id) { return parameterValue (p, prefix + id); }
    void set (const char* id, float v) { setParameter (p, prefix + id, v); }
    juce::Point<float> centreOf (juce::Component& c) { return host.centreOf (c); }
    int numRoutes() { return p.modulation.getMatrix().numRoutes(); }

    std::shared_ptr<ui::LookAndFeel> look = ui::sharedLookAndFeel();
    std::shared_ptr<touch::LongPress> longPress = touch::LongPress::shared();
    LumvarAudioProcessor p;
    juce::String prefix;
    std::unique_ptr<LFOPanel> panel;
    DesktopHost host;
};
} // namespace

// Turning Sync on picks the division nearest the rate, turning it off sets the rate of the division, each time
// with the tempo the engine plays at; one undo takes back both the switch and the converted value, a redo
// brings both again.
TEST (LFOPanel, SyncClicksConvertRateAndDivisionInOneUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Case
    {
        double bpm;
        bool syncOn;      // what the click turns Sync to
        float rate;       // Hz before the click
        int division;     // table index before the click
        float expected;   // the division index, or the rate in Hz, after it
    };
    const Case cases[] = {
        { 120.0, true, 2.0f, 0, 8.0f },     // one cycle per beat: "1/4"
        { 120.0, true, 3.0f, 0, 7.0f },     // "1/4T"
        { 120.0, false, 1.0f, 5, 4.0f },    // "1/8" at 120 is 4 Hz
        { 200.0, false, 1.0f, 0, 20.0f },   // "1/32" at 200 would be 26.7 Hz, above the top of the range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + (c.syncOn ? " on " : " off ") + juce::String (c.rate) + " " + juce::String (c.division));
        PanelRig rig;
        rig.p.tempo.bpm = c.bpm;
        rig.set ("rate", c.rate);
        rig.set ("division", (float) c.division);
        rig.set ("sync", c.syncOn ? 0.0f : 1.0f);
        rig.settle();
        auto& sync = rig.panel->getSyncButton();

        rig.host.click (rig.centreOf (sync));
        EXPECT_EQ (rig.value ("sync"), c.syncOn ? 1.0f : 0.0f);
        const char* converted = c.syncOn ? "division" : "rate";
        EXPECT_NEAR (rig.value (converted), c.expected, 0.001f);
        EXPECT_NEAR (rig.value (c.syncOn ? "rate" : "division"), c.syncOn ? c.rate : (float) c.division, 0.001f)
            << "the other value stays";

        pumpMessages (700);
        EXPECT_EQ (rig.p.undoManager.getUndoDescription(), "Switch LFO 1 Sync");
        ASSERT_TRUE (rig.p.undoManager.undo());
        pumpMessages (50);
        EXPECT_EQ (rig.value ("sync"), c.syncOn ? 0.0f : 1.0f);
        EXPECT_NEAR (rig.value ("rate"), c.rate, 0.001f);
        EXPECT_NEAR (rig.value ("division"), (float) c.division, 0.001f);
        EXPECT_FALSE (rig.p.undoManager.canUndo()) << "one step held both";

        ASSERT_TRUE (rig.p.undoManager.redo());
        pumpMessages (50);
        EXPECT_EQ (rig.value ("sync"), c.syncOn ? 1.0f : 0.0f);
        EXPECT_NEAR (rig.value (converted), c.expected, 0.001f);
    }
}

// A host edit made just before the click stays in its own step: undoing the click keeps it.
TEST (LFOPanel, APendingHostEditDoesNotJoinTheSyncStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    rig.p.undoManager.beginNewTransaction ("Host edit");
    rig.set ("depth", 0.25f);
    rig.host.click (rig.centreOf (rig.panel->getSyncButton()));
    pumpMessages (700);
    ASSERT_TRUE (rig.p.undoManager.undo());
    pumpMessages (50);
    EXPECT_EQ (rig.value ("sync"), 0.0f);
    EXPECT_NEAR (rig.value ("depth"), 0.25f, 0.001f);
}

// Sync switched by the host or by an undo swaps Rate and the division knob on the next frame and converts nothing.
TEST (LFOPanel, SyncChangedElsewhereSwapsTheKnobsWithoutConverting)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& panel = *rig.panel;
    auto& rate = panel.getKnob (0);
    EXPECT_TRUE (panel.isVBlankAttached());
    EXPECT_TRUE (rate.slider.isVisible() && rate.ring->isVisible() && rate.badges->isVisible());
    EXPECT_FALSE (panel.getDivisionKnob().isVisible());

    rig.set ("rate", 3.0f);
    rig.set ("division", 2.0f);
    rig.set ("sync", 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return panel.getDivisionKnob().isVisible(); }, 500));
    EXPECT_FALSE (rate.slider.isVisible() || rate.ring->isVisible() || rate.badges->isVisible());
    EXPECT_TRUE (panel.getKnob (0).caption.isVisible()) << "the caption stays";
    EXPECT_EQ (panel.getDivisionKnob().getBounds(), rate.slider.getBounds());
    EXPECT_EQ (rig.value ("division"), 2.0f);
    EXPECT_TRUE (panel.getSyncButton().getToggleState());

    rig.set ("sync", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return rate.slider.isVisible(); }, 500));
    EXPECT_FALSE (panel.getDivisionKnob().isVisible());
    EXPECT_NEAR (rig.value ("rate"), 3.0f, 0.001f);

    // Hidden, the panel takes no frames; shown again, it catches up at once.
    panel.setVisible (false);
    EXPECT_FALSE (panel.isVBlankAttached());
    rig.set ("sync", 1.0f);
    pumpMessages (50);
    panel.setVisible (true);
    EXPECT_TRUE (panel.isVBlankAttached());
    EXPECT_TRUE (panel.getDivisionKnob().isVisible());
}

// The division knob runs from the longest note to the shortest; turning it sets the table's own index.
TEST (LFOPanel, DivisionKnobRunsFromLongestToShortest)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& knob = rig.panel->getDivisionKnob();
    const juce::StringArray order { "1/1", "1/2D", "1/2", "1/4D", "1/2T", "1/4", "1/8D", "1/4T", "1/8", "1/16D", "1/8T", "1/16", "1/16T", "1/32" };
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 13.0);
    for (int position = 0; position < 14; ++position)
    {
        SCOPED_TRACE (position);
        EXPECT_EQ (knob.getTextFromValue (position), order[position]);
        knob.setValue (position, juce::sendNotificationSync);
        EXPECT_EQ (divisionName ((int) rig.value ("division")), order[position]);
    }
    // And back: the parameter's index shows at its place on the knob.
    rig.set ("division", 8.0f); // "1/4"
    EXPECT_EQ (knob.getValue(), 5.0);
    juce::String shownText;
    for (auto* c : knob.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (c))
            shownText = box->getText();
    EXPECT_EQ (shownText, "1/4") << "in its text box";

    // A turn of its own is its own step, not part of the edit before it.
    rig.settle();
    rig.p.undoManager.beginNewTransaction ("Earlier edit");
    rig.set ("depth", 0.5f);
    pumpMessages (700);
    knob.setValue (0.0, juce::sendNotificationSync);
    pumpMessages (700);
    ASSERT_TRUE (rig.p.undoManager.undo());
    pumpMessages (50);
    EXPECT_EQ (rig.value ("division"), 8.0f);
    EXPECT_NEAR (rig.value ("depth"), 0.5f, 0.001f);
}

// A right press on Sync or on one of the three knobs opens that parameter's route menu, and changes nothing by
// itself; what is chosen in the menu routes that very parameter. Elsewhere a right press opens nothing.
TEST (LFOPanel, RightPressesOpenTheRouteMenuOfSyncAndTheKnobs)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig (2);
    auto& panel = *rig.panel;
    struct Case
    {
        juce::Component* control;
        const char* id;
    };
    const Case cases[] = { { &panel.getSyncButton(), "sync" }, { &panel.getKnob (0).slider, "rate" },
                           { &panel.getKnob (1).slider, "depth" }, { &panel.getKnob (2).slider, "phase" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (panel.routeTargetOf (c.control), rig.prefix + c.id);
        const float before = rig.value (c.id);
        const int routes = rig.numRoutes();
        rig.host.rightClick (rig.centreOf (*c.control));
        ASSERT_TRUE (pumpUntil ([] { return modalCount() > 0; }, 1000));
        pumpMessages (50);
        const auto items = openMenuItems();
        EXPECT_TRUE (items.contains ("LFO 2") && items.contains ("Sequencer row")) << items.joinIntoString ("|").toStdString();
        EXPECT_FALSE (items.contains ("Slot Env A")) << "an LFO belongs to no slot";
        EXPECT_EQ (rig.value (c.id), before) << "the press itself changes nothing";
        EXPECT_EQ (panel.getSyncButton().getToggleState(), false);

        pressInMenu (juce::KeyPress::downKey);   // "LFO 1"
        pressInMenu (juce::KeyPress::downKey);   // "LFO 2"
        pressInMenu (juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([&] { return rig.numRoutes() == routes + 1; }, 1000));
        const auto route = rig.p.modulation.getMatrix().getRoute (routes);
        EXPECT_EQ (route.dest, rig.prefix + c.id);
        EXPECT_EQ (route.sourceKind, ModMatrix::lfoSource);
        EXPECT_EQ (route.sourceIndex, 1);
        EXPECT_EQ (rig.value (c.id), before);
    }

    rig.set ("sync", 1.0f);
    pumpUntil ([&] { return panel.getDivisionKnob().isVisible(); }, 500);
    juce::Component* silent[] = { &panel.getDivisionKnob(), &panel.getShapeBox(), &panel.getWaveView(),
                                  &panel.getKnob (1).caption, &panel };
    for (auto* c : silent)
    {
        SCOPED_TRACE (c->getName() + " " + typeid (*c).name());
        EXPECT_TRUE (panel.routeTargetOf (c).isEmpty());
        const auto at = c == &panel ? rig.host.at (panel, { 5.0f, 5.0f }) : rig.centreOf (*c);
        rig.host.rightClick (at);
        EXPECT_FALSE (pumpUntil ([] { return modalCount() > 0; }, 150));
        closeMenus();
    }
}

// A long press on Sync opens the same menu, and the release that ends it does not toggle Sync; a tap still does.
TEST (LFOPanel, LongPressOnSyncOpensTheMenuAndItsReleaseDoesNotToggle)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    touch::LongPress::ScopedFingerSource finger (DesktopHost::finger);
    auto& sync = rig.panel->getSyncButton();
    const auto at = rig.centreOf (sync);

    rig.host.touchDown (at);
    ASSERT_TRUE (pumpUntil ([] { return touch::LongPress::fired(); }, 1500));
    EXPECT_TRUE (pumpUntil ([] { return modalCount() > 0; }, 1000));
    EXPECT_TRUE (openMenuItems().contains ("Sequencer row"));
    rig.host.touchUp (at);
    pumpMessages (30);
    EXPECT_FALSE (sync.getToggleState());
    EXPECT_FALSE (sync.isDown());
    EXPECT_EQ (rig.value ("sync"), 0.0f);
    ASSERT_TRUE (closeMenus());

    rig.host.touchDown (at);
    rig.host.touchUp (at);
    pumpMessages (30);
    EXPECT_EQ (rig.value ("sync"), 1.0f);
}

// The header and knob row follow the panel's size: the page's 240 x 200 cell, and a panel narrower than the
// Sync button, where the button is centred on the content and the shape box on nothing left.
TEST (LFOPanel, LayoutOfHeaderWaveAndKnobs)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& panel = *rig.panel;
    using R = juce::Rectangle<int>;
    auto& sync = panel.getSyncButton();
    const int sw = sync.getWidth();
    EXPECT_EQ (sw, (int) std::ceil (rig.look->getTextButtonFont (sync, 22).getStringWidthFloat ("Sync")) + 14);
    EXPECT_EQ (sync.getBounds(), R (226 - sw, 3, sw, 22));
    EXPECT_EQ (panel.getShapeBox().getBounds(), R (14 + 212 - sw - 4 - 46, 3, 46, 22));
    // The body from 36, 154 high after a 10 px margin: knobs 77 high at its bottom, the wave above them.
    EXPECT_EQ (panel.getWaveView().getBounds(), R (14, 36, 212, 71));
    const int xs[] = { 18, 88, 158 };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& k = panel.getKnob (i);
        EXPECT_EQ (k.caption.getBounds(), R (xs[i], 113, 62, 14));
        EXPECT_EQ (k.slider.getBounds(), R (xs[i], 127, 62, 63));
        EXPECT_EQ (k.ring->getBounds(), R (xs[i], 127, 62, 49));
        EXPECT_EQ (k.badges->getWidth(), 19);
    }
    EXPECT_EQ (panel.getDivisionKnob().getBounds(), panel.getKnob (0).slider.getBounds());

    panel.setSize (60, 200);
    // Content 32 wide: the button sits centred on it, the shape box centred on the zero width that is left.
    EXPECT_EQ (sync.getBounds(), R (14 + (32 - sw) / 2, 3, sw, 22));
    EXPECT_EQ (panel.getShapeBox().getBounds(), R (14 - 23, 3, 46, 22));

    panel.setSize (20, 10);
    EXPECT_EQ (panel.getWaveView().getBounds(), R (14, 10, 0, 0));
    EXPECT_EQ (sync.getY(), (10 - 22) / 2);
}

// The shape box draws its wave in the accent, dimmed while disabled, and names the shape in its tooltip.
TEST (LFOPanel, ShapeBoxDrawsTheChosenWave)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& box = rig.panel->getShapeBox();
    EXPECT_EQ (box.getNumItems(), 6);
    EXPECT_EQ (box.getTooltip(), "Shape: LFO waveform (Sine)");
    rig.set ("shape", 4.0f);
    EXPECT_EQ (box.getTooltip(), "Shape: LFO waveform (Square)");

    // The square in the 10 x 9 picture area at (8, 6.5): high on its left half, low on its right.
    const auto image = rig.host.screenshot ("lfo-shape-box-square");
    const auto origin = rig.host.at (box, {}).roundToInt();
    auto drawn = [&] (int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
            if (image.getPixelAt (origin.x + x, origin.y + y + dy).getBlue() > 200)
                return true;
        return false;
    };
    EXPECT_TRUE (drawn (10, 7)) << "top left";
    EXPECT_FALSE (drawn (10, 15)) << "not bottom left";
    EXPECT_TRUE (drawn (16, 15)) << "bottom right";
    EXPECT_FALSE (drawn (16, 7)) << "not top right";

    const auto steps = ui::shapePath (5, { 0.0f, 0.0f, 40.0f, 20.0f });
    EXPECT_EQ (steps.getBounds(), juce::Rectangle<float> (0.0f, 1.0f, 40.0f, 16.0f)) << "S&H steps 0.9 to -0.7";
    EXPECT_TRUE (ui::shapePath (9, { 0.0f, 0.0f, 40.0f, 20.0f }).getBounds().getHeight() == 0.0f) << "unknown: flat";
}

// The wave view shows a window of clamp(2 / rate, 0.5, 10) seconds: 1 cycle at 0.1 Hz, 2 at 1 Hz, 5 at 10 Hz.
// With S&H each earlier cycle shows the value held then, and the phase offset moves the wave, not the steps.
TEST (LFOPanel, WaveViewShowsTheRecentCyclesAndTheHeldValues)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig (1);
    auto& lfo = rig.p.modulation.lfo (1);
    auto& view = rig.panel->getWaveView();
    auto* shape = rig.p.modulation.displayValuePointer ("lfo1.shape");
    auto* phase = rig.p.modulation.displayValuePointer ("lfo1.phase");
    auto* depth = rig.p.modulation.displayValuePointer ("lfo1.depth");
    ASSERT_TRUE (shape != nullptr && phase != nullptr && depth != nullptr);
    lfo.shownBlockSeconds = 0.0f;
    lfo.shownPhase = 0.5f;
    depth->store (1.0f);
    phase->store (0.0f);

    shape->store (2.0f); // saw up: one fall per cycle
    struct Case { float rate; int falls; };
    for (const auto& c : { Case { 0.1f, 1 }, Case { 1.0f, 2 }, Case { 10.0f, 5 } })
    {
        SCOPED_TRACE (c.rate);
        lfo.shownRate = c.rate;
        const auto points = view.wavePoints (217.0f, 117.0f, 1.0);
        ASSERT_EQ (points.size(), 202u);
        int falls = 0;
        for (size_t i = 1; i + 1 < points.size(); ++i)
            if (points[i].y - points[i - 1].y > 50.0f)
                ++falls;
        EXPECT_EQ (falls, c.falls);
        EXPECT_FLOAT_EQ (points.front().x, 8.5f);
        EXPECT_FLOAT_EQ (points.back().x, 208.5f);
        EXPECT_FLOAT_EQ (points.back().y, 50.0f + 8.5f) << "saw up at phase 0.5 is 0";
    }

    // S&H at 1 Hz: two cycles back; the current cycle 7 holds 0.5, cycle 6 held -1 and cycle 5 held 0.25.
    shape->store (5.0f);
    lfo.shownRate = 1.0f;
    lfo.shownCycle = 7;
    lfo.holdHistory[7] = 0.5f;
    lfo.holdHistory[6] = -1.0f;
    lfo.holdHistory[5] = 0.25f;
    for (float offset : { 0.0f, 0.3f })
    {
        SCOPED_TRACE (offset);
        phase->store (offset);
        const auto points = view.wavePoints (217.0f, 117.0f, 1.0);
        const auto valueAt = [&] (size_t i) { return (58.5f - points[i].y) / 50.0f; };
        EXPECT_FLOAT_EQ (valueAt (0), 0.25f);     // phase -1.5
        EXPECT_FLOAT_EQ (valueAt (100), -1.0f);   // phase -0.5
        EXPECT_FLOAT_EQ (valueAt (200), 0.5f);    // phase 0.5
        EXPECT_FLOAT_EQ (valueAt (201), 0.5f) << "the current point";
    }
    depth->store (0.5f);
    EXPECT_FLOAT_EQ ((58.5f - view.wavePoints (217.0f, 117.0f, 1.0)[100].y) / 50.0f, -0.5f) << "depth scales";
}

// With the audio thread still, the wave is drawn once and not again; a moving phase redraws it.
TEST (LFOPanel, WaveRepaintsOnlyWhenTheLfoMoves)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& view = rig.panel->getWaveView();
    auto& lfo = rig.p.modulation.lfo (0);
    lfo.shownBlockSeconds = 0.0f;
    pumpMessages (100);
    EXPECT_FALSE (view.changedSincePaint());
    lfo.shownPhase = 0.25f;
    EXPECT_TRUE (view.changedSincePaint());
    EXPECT_TRUE (pumpUntil ([&] { return ! view.changedSincePaint(); }, 500)) << "the next frame drew it";
}
