/*
 * Drives one envelope page, hosted over a real processor, and checks both what it shows and what
 * it writes back. Parameters set from outside reach the controls through the page's poll, so the
 * tests pump messages before they read a control. In the other direction, a synchronous menu pick
 * or a click on the polarity switch is expected in the parameters straight away. Each test builds
 * its own PanelRig, so no state carries over. Tests that compare undo descriptions settle first,
 * because they expect the exact list.
 */
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/envelope/SlotEnvelopePanel.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
// The order of the members matters: the panel is built from the processor's state tree and
// modulation, and the host from the panel. Destruction runs the other way, so the processor goes
// last.
struct PanelRig
{
    LumvarAudioProcessor p;
    SlotEnvelopePanel panel { p.stateTree, p.modulation, 0, 0 };
    DesktopHost host { panel, 560, 240 };

    // Takes only the tail of the id: "mode" becomes "slot.0.env.a.mode". Detector parameters start
    // with "trigger." or "follow." instead and must go through setParameter directly.
    void set (const juce::String& id, float v) { setParameter (p, "slot.0.env.a." + id, v); }
    float get (const juce::String& id) { return parameterValue (p, "slot.0.env.a." + id); }

    /** Waits for the page's poll to arrange the controls for the mode. */
    void setMode (int mode)
    {
        set ("mode", (float) mode);
        pumpUntil ([&] { return panel.shownMode == mode; }, 1000);
        pumpMessages (20);
    }

    // Pumps before it clears, so that edits still pending from the setup enter the history first
    // and are wiped with it. Cleared the other way round, a late step could turn up in the undo
    // lists the tests compare.
    void settle()
    {
        pumpMessages (700);
        p.undoManager.clearUndoHistory();
    }
};

// Depth-first search that tries each child before that child's own descendants and returns the
// first match, derived types included. The root itself is not tested. The result still belongs to
// the component tree, and is null when nothing matches.
template <typename T>
T* findChild (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (c))
            return t;
        if (auto* inner = findChild<T> (*c))
            return inner;
    }
    return nullptr;
}
} // namespace

TEST (SlotEnvelopePanel, EachModeShowsItsOwnControls)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& e = rig.panel;
    // The names only link a control to the shown lists below and label failures. A control missing
    // from a case's list must be hidden, so a new entry here has to be added to each case that
    // shows it.
    const std::vector<std::pair<const char*, juce::Component*>> controls = {
        { "rate", &e.rateBox },       { "freeRate", &e.freeRateSlider }, { "grid", &e.gridBox },
        { "snap", &e.snapButton },    { "pencil", &e.pencilButton },     { "shuffle", &e.shuffleSlider },
        { "shapes", &e.shapesButton }, { "law", &e.lawBox },              { "gain", &e.gainSlider },
        { "atk", &e.attackSlider },   { "rel", &e.releaseSlider },       { "followThr", &e.followThresholdSlider },
        { "filter", &e.filterButton }, { "trigThr", &e.thresholdSlider },  { "smooth", &e.smoothSlider },
        { "A", &e.adsrSliders[0] },   { "S", &e.adsrSliders[2] },
    };
    struct Case
    {
        int mode;
        float rate, law;
        juce::StringArray shown;
    };
    // Rate 10 is "1 bar" and 36 is "Free", which brings in the free rate slider; in mode 0 it
    // takes the place of shuffle. Law 2 adds the follower's threshold in mode 1.
    const Case cases[] = {
        { 0, 10, 0, { "rate", "grid", "snap", "pencil", "shuffle", "shapes" } },
        { 0, 36, 0, { "rate", "freeRate", "grid", "snap", "pencil", "shapes" } },
        { 1, 10, 0, { "law", "gain", "atk", "rel", "filter" } },
        { 1, 10, 2, { "law", "gain", "atk", "rel", "followThr", "filter" } },
        { 2, 10, 0, { "rate", "grid", "pencil", "shapes", "filter", "trigThr" } },
        { 2, 36, 0, { "rate", "freeRate", "grid", "pencil", "shapes", "filter", "trigThr" } },
        { 3, 10, 0, { "rate", "smooth" } },
        { 4, 10, 0, { "filter", "trigThr", "A", "S" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " rate " + juce::String (c.rate) + " law " + juce::String (c.law));
        rig.set ("rate", c.rate);
        rig.set ("followLaw", c.law);
        rig.setMode (c.mode);
        pumpMessages (200);   // the free rate and the law reach the page by the same poll
        for (const auto& [name, control] : controls)
            EXPECT_EQ (control->isVisible(), c.shown.contains (name)) << name;
        for (auto* always : std::initializer_list<juce::Component*> { &e.titleLabel, &e.modeBox, e.polaritySwitch.get(), e.curveEditor.get() })
            EXPECT_TRUE (always->isVisible());
        // Modes 2 and 4 work from the trigger detector. The tooltip is checked in modes 0 and 3 as
        // well, where the button is hidden.
        const bool trigger = c.mode == 2 || c.mode == 4;
        EXPECT_EQ (e.filterButton.getTooltip().startsWith ("Trigger detector"), trigger);

        // Shown controls lie inside the page and none overlaps another.
        std::vector<juce::Rectangle<int>> placed;
        // Walks all visible children, not just those in the table. Each is compared with the ones
        // placed before it, so every pair is tested once; rectangles that merely touch do not
        // intersect.
        for (auto* child : e.getChildren())
            if (child->isVisible())
            {
                EXPECT_TRUE (e.getLocalBounds().contains (child->getBounds())) << child->getName();
                for (auto& r : placed)
                    EXPECT_FALSE (r.intersects (child->getBounds())) << child->getName();
                placed.push_back (child->getBounds());
            }
    }

    // Follow with the Thr law: four sliders with gaps of 6 px, threshold first; three with 8 px without it.
    rig.set ("followLaw", 2);
    rig.setMode (1);
    pumpMessages (200);
    EXPECT_EQ (e.gainSlider.getX() - e.followThresholdSlider.getRight(), 6);
    rig.set ("followLaw", 0);
    pumpMessages (300);
    EXPECT_EQ (e.attackSlider.getX() - e.gainSlider.getRight(), 8);
}

TEST (SlotEnvelopePanel, RateMenuOrderAndFreeRun)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& box = rig.panel.rateBox;
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));
    // The list runs from long to short, but the ids do not follow it: an item's id is its
    // parameter value plus one, and "12 bars" stands fifth with id 38.
    EXPECT_EQ (texts.joinIntoString (","),
               "128 bars,64 bars,32 bars,16 bars,12 bars,8 bars,6 bars,4 bars,3 bars,2 bars,1.5 bars,1 bar,15/16,7/8,3/4,9/16,"
               "1/2,7/16,3/8,1/3,5/16,1/4,3/16,1/6,1/8,3/32,1/12,1/16,3/64,1/24,1/32,3/128,1/48,1/64,3/256,1/96,1/128,"
               "Free,Free run");
    EXPECT_EQ (box.getItemId (4), 38);
    EXPECT_EQ (box.getItemId (37), 37);
    EXPECT_EQ (box.getItemId (38), SlotEnvelopePanel::freeRunItem);
    EXPECT_EQ (box.getSelectedId(), 11);   // "1 bar"

    rig.settle();
    // The synchronous notification runs the box's handler before returning, so both parameters can
    // be read without pumping.
    box.setSelectedId (SlotEnvelopePanel::freeRunItem, juce::sendNotificationSync);
    EXPECT_EQ (rig.get ("freeRun"), 1.0f);
    EXPECT_EQ (rig.get ("rate"), 36.0f);
    // Rate 36 on its own would select "Free", id 37. Letting the poll run shows that it takes
    // freeRun into account and keeps "Free run" selected.
    pumpMessages (50);
    EXPECT_EQ (box.getSelectedId(), SlotEnvelopePanel::freeRunItem);
    EXPECT_EQ (box.getText(), "Free run");

    // The host moves the rate while free run stays on: the box shows that rate.
    rig.set ("rate", 5.0f);
    pumpMessages (100);
    // Value 5 plus one. Free run is still on, so that flag alone must not select the "Free run"
    // item.
    EXPECT_EQ (box.getSelectedId(), 6);
    EXPECT_EQ (rig.get ("freeRun"), 1.0f);

    // Any other pick turns free run off first.
    box.setSelectedId (38, juce::sendNotificationSync);
    EXPECT_EQ (rig.get ("freeRun"), 0.0f);
    EXPECT_EQ (rig.get ("rate"), 37.0f);
    EXPECT_EQ (box.getText(), "12 bars");
}

TEST (SlotEnvelopePanel, ValueTextsDependOnTheSliderWidth)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& e = rig.panel;
    rig.set ("followGain", 6.0f);
    rig.set ("attack", 1500.0f);
    rig.set ("release", 120.0f);
    rig.set ("threshold", -30.4f);
    rig.set ("adsrDecay", 250.0f);
    rig.set ("adsrAttack", 4.25f);
    rig.set ("adsrSustain", 0.35f);
    pumpMessages (100);

    // The text is made from the slider's width at the time of the call, so the width is set first.
    // This overrides the page's own layout.
    auto text = [] (juce::Slider& s, int width) {
        s.setSize (width, 18);
        return s.getTextFromValue (s.getValue());
    };
    struct Case
    {
        juce::Slider* slider;
        juce::String narrow, wide;
    };
    // The long form starts at 64 px, hence the pair of 63 and 64 below. Texts without a unit to
    // drop, and times already shown in seconds, are the same at both widths: 1500 ms gives "1.5 s"
    // either way.
    const Case cases[] = {
        { &e.gainSlider, "Gain 6", "Gain 6.0 dB" },
        { &e.attackSlider, "Atk 1.5 s", "Atk 1.5 s" },
        { &e.releaseSlider, "Rel 120", "Rel 120 ms" },
        { &e.thresholdSlider, "Thr -30", "Thr -30 dB" },
        { &e.adsrSliders[0], "A 4.3", "A 4.3" },
        { &e.adsrSliders[1], "D 250", "D 250" },
        { &e.adsrSliders[2], "S 35%", "S 35%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wide.toStdString());
        EXPECT_EQ (text (*c.slider, 63), c.narrow);
        EXPECT_EQ (text (*c.slider, 64), c.wide);
    }
    rig.set ("followGain", 12.0f);
    pumpMessages (100);
    // At 12 dB the decimal goes, whereas 6 dB above is written "6.0".
    EXPECT_EQ (text (e.gainSlider, 64), "Gain 12 dB");
    // Just under ten the text keeps one decimal, so 9.96 rounds up to "10.0 ms" and not "10 ms".
    EXPECT_EQ (SlotEnvelopePanel::timeText (9.96, true), "10.0 ms");
    EXPECT_TRUE (e.smoothSlider.getTextFromValue (e.smoothSlider.getValue()).startsWith ("Smooth "));
}

TEST (SlotEnvelopePanel, DetectorPanelOpensForTheModesDetector)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    for (int mode : { 1, 2, 4 })
    {
        SCOPED_TRACE (mode);
        rig.setMode (mode);
        rig.panel.showFilterPanel();
        pumpMessages (100);
        auto* box = findChild<juce::CallOutBox> (rig.host);
        // Asserted, not expected, because the pointer is dereferenced next.
        ASSERT_NE (box, nullptr);
        auto* panel = findChild<FollowFilterPanel> (*box);
        ASSERT_NE (panel, nullptr);
        const bool trigger = mode != 1;
        EXPECT_EQ (panel->trigger, trigger);
        EXPECT_EQ (panel->getWidth(), 250);
        // The trigger form is 52 px taller and has the rearm and hold-off controls. In the
        // follower form rearm is hidden, while holdOff is not even a child of the panel.
        EXPECT_EQ (panel->getHeight(), trigger ? 156 : 104);
        EXPECT_EQ (panel->title.getText(), trigger ? "Trigger detector" : "Follower filter");
        EXPECT_EQ (panel->rearm.isVisible(), trigger);
        EXPECT_EQ (panel->holdOff.getParentComponent() == panel, trigger);
        const juce::String detector = trigger ? "trigger." : "follow.";
        setParameter (rig.p, detector + "filter.hz", 2500.0f);
        pumpMessages (100);
        EXPECT_EQ (panel->frequency.getTextFromValue (panel->frequency.getValue()), "Freq 2.50 kHz");
        EXPECT_NEAR (panel->frequency.getValueFromText ("0.5k"), 500.0, 0.01);
        if (trigger)
            EXPECT_NEAR (panel->holdOff.getValueFromText ("12.5ms"), 12.5, 0.01);

        // The filter button lights while this detector's band filter is on.
        setParameter (rig.p, detector + "filter.on", 1.0f);
        // The button learns of the change through the page's poll, not from the open panel.
        pumpMessages (300);
        EXPECT_TRUE (rig.panel.filterButton.getToggleState());
        setParameter (rig.p, detector + "filter.on", 0.0f);
        pumpMessages (300);
        EXPECT_FALSE (rig.panel.filterButton.getToggleState());

        // The box closes asynchronously, so messages are pumped before looking for it. It has to
        // be gone before the next mode, since findChild returns the first box it meets.
        box->dismiss();
        pumpMessages (300);
        EXPECT_EQ (findChild<juce::CallOutBox> (rig.host), nullptr);
    }
}

TEST (SlotEnvelopePanel, PolaritySwitchTakesOnlyAPlainClickOnAnotherSegment)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& sw = *rig.panel.polaritySwitch;
    auto segment = [&] (int i) { return rig.host.at (sw, sw.segmentBounds (i).getCentre()); };

    // The scale box belongs to polarity 2 only: hidden here, shown after the click on segment 2
    // and hidden again at the end.
    EXPECT_FALSE (rig.panel.scaleBox.isVisible());
    rig.host.click (segment (1));
    EXPECT_EQ (rig.get ("polarity"), 1.0f);
    rig.host.click (segment (2));
    EXPECT_EQ (rig.get ("polarity"), 2.0f);
    EXPECT_TRUE (rig.panel.scaleBox.isVisible());
    EXPECT_TRUE (rig.panel.getLocalBounds().contains (rig.panel.scaleBox.getBounds()));

    // All three gestures start with segment 2 selected and must leave the value at 2.
    rig.host.click (segment (2));                       // the selected one
    rig.host.rightClick (segment (0));                  // the right button
    rig.host.dragFromTo (segment (2), segment (0), 4);  // a drag that ends elsewhere
    EXPECT_EQ (rig.get ("polarity"), 2.0f);

    // The host's value shows at once, clamped.
    rig.set ("polarity", 0.0f);
    pumpMessages (100);
    EXPECT_EQ (sw.getSelected(), 0);
    EXPECT_FALSE (rig.panel.scaleBox.isVisible());
    EXPECT_EQ (sw.getTooltip(), juce::String());
}

// Moving the shuffle slider carries the nodes on odd grid lines; one undo takes back the slider and the nodes.
TEST (SlotEnvelopePanel, ShuffleDragMovesNodesInTheSlidersUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    rig.set ("grid", 7.0f);   // 16
    auto& envelope = rig.p.modulation.envelope (0);
    const CurveNodes start { { 0, 0 }, { 0.0625f, 1 }, { 0.125f, 0 }, { 0.1875f, 1 }, { 0.3f, 0.5f }, { 1, 0 } };
    envelope.setNodes (start);
    rig.settle();

    auto& s = rig.panel.shuffleSlider;
    const auto y = (float) s.getHeight() * 0.5f;
    rig.host.dragFromTo (rig.host.at (s, { 2.0f, y }), rig.host.at (s, { (float) s.getWidth() * 0.5f, y }), 10);
    pumpMessages (700);
    // The drag's exact value depends on the slider's width, so it is read back and the expected
    // positions are derived from it.
    const float shuffle = rig.get ("shuffle");
    ASSERT_GT (shuffle, 0.2f);
    const auto moved = envelope.getNodes();
    // Full shuffle shifts an odd line by half a cell, 1/32 here. A shuffle of 0.5 would take
    // 0.0625 to 0.078125.
    EXPECT_NEAR (moved[1].x, 0.0625f + shuffle / 32.0f, 1.0e-4f);
    EXPECT_NEAR (moved[3].x, 0.1875f + shuffle / 32.0f, 1.0e-4f);
    EXPECT_EQ (moved[2].x, 0.125f);
    EXPECT_EQ (moved[4].x, 0.3f);
    // A single entry shows that the slider and the nodes share one step.
    EXPECT_EQ (rig.p.undoManager.getUndoDescriptions(), juce::StringArray ("Move envelope points with the shuffle"));

    rig.p.undoManager.undo();
    pumpMessages (100);
    EXPECT_EQ (rig.get ("shuffle"), 0.0f);
    EXPECT_TRUE (sameNodes (envelope.getNodes(), start));

    // The same change from the host moves no node.
    rig.set ("shuffle", 0.8f);
    pumpMessages (100);
    EXPECT_TRUE (sameNodes (envelope.getNodes(), start));
}

TEST (SlotEnvelopePanel, ShapesMenuAndPollFollowTheScreen)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    rig.settle();
    rig.panel.handleShapesResult (3);
    EXPECT_EQ (rig.p.modulation.envelope (0).nodeCount(), 2);
    rig.panel.handleShapesResult (SlotEnvelopePanel::randomiseItem);
    // Result 0 is what a menu returns when it is dismissed, and it must add no undo step. The list
    // below runs from newest to oldest.
    rig.panel.handleShapesResult (0);
    pumpMessages (700);
    EXPECT_EQ (rig.p.undoManager.getUndoDescriptions(), juce::StringArray ({ "Randomise envelope", "Ramp Up envelope" }));

    rig.setMode (1);
    const auto before = rig.p.modulation.envelope (0).getNodes();
    rig.panel.handleShapesResult (1);   // a menu opened before the mode changed
    EXPECT_TRUE (sameNodes (rig.p.modulation.envelope (0).getNodes(), before));

    EXPECT_TRUE (rig.panel.isPolling());
    // Nothing is pumped between hiding and checking, so the timers must stop within the visibility
    // change itself.
    rig.host.setVisible (false);
    EXPECT_FALSE (rig.panel.isPolling());
    EXPECT_FALSE (rig.panel.curveEditor->isTimerRunningForTest());
    rig.host.setVisible (true);
    EXPECT_TRUE (rig.panel.isPolling());
}
