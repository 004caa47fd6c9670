/*
 * Tests the bar along the bottom of the editor: its undo and redo buttons, the hint line, the
 * snapshot cells and the layout that fits them together. Layout and text rules are checked on bare
 * objects, while the rest runs in a window through BarRig, where pointer and finger events decide
 * which hint shows and which snapshot is recalled. The bar learns of parameter edits and undo
 * steps by polling, so the tests wait with pumpUntil or pumpMessages before they read letters and
 * tooltips.
 */
#include "ui/chrome/HintBar.h"

#include "core/ParameterIds.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/look/MenuHints.h"
#include "ui/touch/LongPress.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using lumvar::ui::HintBar;
using lumvar::ui::HintText;

namespace
{
// Looks through the direct children and returns the first of type T with the given name, or the
// first of that type when the name is empty. The result is null when there is none.
template <typename T>
T* childOf (juce::Component& parent, const juce::String& name = {})
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c); t != nullptr && (name.isEmpty() || c->getName() == name))
            return t;
    return nullptr;
}

// A plain component carries no tooltip, so this one adds the client that stores it.
struct TipPanel : juce::Component, juce::SettableTooltipClient
{
};

/** A hint bar at the bottom of a window, under a panel with a tooltip that holds a button without one and a
    slider with one. */
struct BarRig
{
    BarRig()
    {
        panel.setTooltip ("Panel: the panel's own tip");
        slider.setTooltip ("Drive: how hard the stage is pushed");
        box.addAndMakeVisible (panel);
        panel.addAndMakeVisible (button);
        panel.addAndMakeVisible (slider);
        box.addAndMakeVisible (bar);
        panel.setBounds (0, 0, 960, 56);
        button.setBounds (10, 10, 80, 30);
        slider.setBounds (200, 10, 200, 30);
        bar.setBounds (0, 56, 960, 24);
        host = std::make_unique<DesktopHost> (box, 960, 80);
    }

    juce::Point<float> cell (int i) { return host->at (bar, bar.snapshotCellBounds (i).toFloat().getCentre()); }
    // The badge sits on the top left corner of the current cell. Cells are 24 px wide, so with
    // snapshot 1 current the point is 24 + 1 = 25 px from the area's left edge, and at y 12 - 10 =
    // 2 in a 24 px bar.
    juce::Point<float> deleteBadge()
    {
        const auto area = bar.getSnapshotArea();
        const int b = area.getX() + 24 * p.snapshots.current;
        return host->at (bar, { (float) b + 1.0f, (float) (area.getCentreY() - 10) });
    }
    int count() const { return (int) p.snapshots.entries.size(); }
    const juce::String& hint() { return childOf<HintText> (bar)->getText(); }

    LumvarAudioProcessor p;
    juce::Component box;
    TipPanel panel;
    juce::TextButton button { "plain" };
    juce::Slider slider;
    HintBar bar { p };
    std::unique_ptr<DesktopHost> host;
};
} // namespace

TEST (HintBar, PiecesAreTakenFromBothEnds)
{
    LumvarAudioProcessor p;
    HintBar bar (p);
    bar.setSize (960, 24);
    // From the left, Undo starts at 9 and Redo ends at 65, then 12 px are left before the text at
    // 77. From the right, the text button ends 21 px before the edge and the snapshot area takes
    // 96 px, four cells of 24. The text gets what remains, 771 - 10 - 77 = 684 px.
    EXPECT_EQ (childOf<ui::GlyphButton> (bar, "Undo")->getBounds(), juce::Rectangle<int> (9, 4, 26, 16));
    EXPECT_EQ (childOf<ui::GlyphButton> (bar, "Redo")->getBounds(), juce::Rectangle<int> (39, 4, 26, 16));
    EXPECT_EQ (childOf<juce::TextButton> (bar)->getBounds(), juce::Rectangle<int> (877, 4, 62, 16));
    EXPECT_EQ (bar.getSnapshotArea(), juce::Rectangle<int> (771, 0, 96, 24));
    EXPECT_EQ (bar.getTextArea(), juce::Rectangle<int> (77, 0, 684, 24));
    EXPECT_EQ (childOf<HintText> (bar)->getBounds(), bar.getTextArea());

    bar.setSize (150, 30);
    EXPECT_GE (bar.getTextArea().getWidth(), 0) << "a narrow bar leaves the text no negative width";
    // Buttons of 16 px are centred in the height: (30 - 16) / 2 = 7.
    EXPECT_EQ (childOf<ui::GlyphButton> (bar, "Undo")->getY(), 7);
}

TEST (HintBar, HintTextHeadAndScrollTiming)
{
    struct Case
    {
        const char* text;
        int head;
    };
    // The head is the opening of the text up to a mark, given as its length: "Mode" before the
    // colon is 4, "Cutoff" before the bracket is 6. The result is -1 when there is no mark,
    // nothing before it, or too much before it.
    for (const auto& c : { Case { "Mode: choose the master saturation character", 4 },
                           Case { "Cutoff (Hz) of the filter. More text", 6 },
                           Case { "Plain words without a head", -1 },
                           Case { ": starts with the mark", -1 },
                           Case { "An opening far longer than forty characters: then the rest", -1 } })
        EXPECT_EQ (HintText::headLength (c.text), c.head) << c.text;

    EXPECT_DOUBLE_EQ (HintText::scrollPeriod (56.0f), 4800.0);
    EXPECT_FLOAT_EQ (HintText::scrollOffset (56.0f, 1000.0), 0.0f) << "rests first";
    // At 2200 ms the text is halfway along its 56 px. The time wraps at the period, so 4800 + 100
    // counts as 100 ms, inside the first rest.
    EXPECT_FLOAT_EQ (HintText::scrollOffset (56.0f, 2200.0), 28.0f);
    EXPECT_FLOAT_EQ (HintText::scrollOffset (56.0f, 3500.0), 56.0f) << "rests at the end";
    EXPECT_FLOAT_EQ (HintText::scrollOffset (56.0f, 4800.0 + 100.0), 0.0f) << "and starts again";
    EXPECT_FLOAT_EQ (HintText::scrollOffset (0.0f, 2200.0), 0.0f) << "a text that fits never moves";

    HintText t;
    t.setText ("  two\nlines\tand a tab ");
    EXPECT_EQ (t.getText(), "two lines and a tab");
}

TEST (HintBar, SnapshotsAddChangeSwitchAndDelete)
{
    LUMVARA_REQUIRE_DISPLAY();
    BarRig rig;
    auto& p = rig.p;
    auto& bar = rig.bar;
    ASSERT_EQ (rig.count(), 1);
    // The cell after the last snapshot is the one that adds, so with one snapshot it is cell 1.
    EXPECT_EQ (bar.snapshotAt (bar.snapshotCellBounds (1).getCentre()), HintBar::addCell);

    setParameter (p, slotMixId (0), 30.0f);
    // Adding stores the live state, with mix 30, in the current snapshot A, then appends a copy of
    // it and makes the copy current.
    rig.host->click (rig.cell (1));
    ASSERT_EQ (rig.count(), 2);
    EXPECT_EQ (p.snapshots.current, 1);
    EXPECT_TRUE (p.snapshots.entries[0].hasState()) << "the live state went into A";
    EXPECT_EQ (bar.letterOf (1), "A") << "an unchanged copy shows the letter it was copied from";
    EXPECT_EQ (bar.snapshotAt (bar.snapshotCellBounds (2).getCentre()), HintBar::noCell) << "no add while a copy is pure";
    rig.host->click (rig.cell (2));
    EXPECT_EQ (rig.count(), 2);

    // A value other than the copied 30 turns the copy into a snapshot of its own with the letter
    // of its position, and adding becomes possible again.
    setParameter (p, slotMixId (0), 70.0f);
    EXPECT_TRUE (pumpUntil ([&] { return bar.letterOf (1) == "B"; }, 300)) << "an edit ends the pure copy";
    EXPECT_EQ (bar.snapshotAt (bar.snapshotCellBounds (2).getCentre()), HintBar::addCell);

    // Switching recalls the other state and keeps the Bypass switch where it is.
    setParameter (p, ids::bypass, 1.0f);
    rig.host->click (rig.cell (0));
    EXPECT_EQ (p.snapshots.current, 0);
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 30.0f, 0.01f);
    EXPECT_GT (parameterValue (p, ids::bypass), 0.5f);
    rig.host->click (rig.cell (1));
    EXPECT_EQ (p.snapshots.current, 1);
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 70.0f, 0.01f);
    rig.host->click (rig.cell (1));
    EXPECT_EQ (p.snapshots.current, 1) << "a press on the current cell recalls nothing";

    // C as a copy of B; B then deleted: C becomes an ordinary snapshot and keeps B's index.
    rig.host->click (rig.cell (2));
    ASSERT_EQ (rig.count(), 3);
    rig.host->click (rig.cell (1));
    EXPECT_EQ (p.snapshots.current, 1);
    rig.host->move (rig.cell (1));
    rig.host->screenshot ("hint-bar-three-snapshots");
    // The badge point is in the coordinates of the window's content, whereas snapshotAt expects
    // those of the bar.
    EXPECT_EQ (bar.snapshotAt (bar.getLocalPoint (&rig.box, rig.deleteBadge()).roundToInt()), HintBar::deleteBadge);
    rig.host->click (rig.deleteBadge());
    ASSERT_EQ (rig.count(), 2);
    EXPECT_EQ (p.snapshots.current, 1) << "deleting any but the last keeps the index";
    // C was marked as a copy of B. With its source deleted the mark is -1, so the letter follows
    // from the position, and index 1 gives B.
    EXPECT_EQ (p.snapshots.entries[1].copyOf, -1);
    EXPECT_EQ (bar.letterOf (1), "B");

    rig.host->move (rig.cell (1));
    rig.host->click (rig.deleteBadge());
    ASSERT_EQ (rig.count(), 1);
    EXPECT_EQ (p.snapshots.current, 0) << "deleting the last makes the previous one current";
    // Snapshot A has held mix 30 since the first add, so the value proves that deleting the last
    // one loads the state before it.
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 30.0f, 0.01f) << "and recalls it";

    rig.host->move (rig.cell (0));
    rig.host->click (rig.deleteBadge());
    EXPECT_EQ (rig.count(), 1) << "the only snapshot cannot be deleted";
}

TEST (HintBar, UndoTooltipNamesTheLastStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    BarRig rig;
    auto& p = rig.p;
    auto* undo = childOf<ui::GlyphButton> (rig.bar, "Undo");
    auto* redo = childOf<ui::GlyphButton> (rig.bar, "Redo");
    // The bar refreshes its tooltips when it polls, so this waits up to a second for the expected
    // text.
    auto tipBecomes = [] (juce::Button* b, const juce::String& tip) { return pumpUntil ([=] { return b->getTooltip() == tip; }, 1000); };
    // Changes still on their way must reach the history before it is cleared, or they would appear
    // in it afterwards.
    pumpMessages (650);
    p.undoManager.clearUndoHistory();
    EXPECT_TRUE (tipBecomes (undo, "Nothing to undo"));
    EXPECT_FALSE (undo->isEnabled());

    p.undoManager.beginNewTransaction ("Mix");
    setParameter (p, slotMixId (0), 30.0f);
    pumpMessages (650);
    EXPECT_TRUE (tipBecomes (undo, "Undo Mix")) << undo->getTooltip();
    EXPECT_EQ (redo->getTooltip(), "Nothing to redo");

    rig.host->click (rig.host->centreOf (*undo));
    // Slot 0's mix had not been touched before this step, so undo returns it to its default, 100.
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 100.0f, 0.01f);
    EXPECT_TRUE (tipBecomes (redo, "Redo Mix")) << redo->getTooltip();
    EXPECT_TRUE (redo->isEnabled());

    // A step without a name leaves just the word and its trailing space in the tooltip.
    p.undoManager.beginNewTransaction();
    setParameter (p, slotMixId (0), 50.0f);
    pumpMessages (650);
    EXPECT_TRUE (tipBecomes (undo, "Undo ")) << "a step without a name";

    rig.host->move (rig.host->centreOf (*undo));
    EXPECT_TRUE (pumpUntil ([&] { return rig.hint() == "Undo"; }, 1000)) << "the line trims the text: " << rig.hint();
}

TEST (HintBar, HintFollowsThePointerAndTheFinger)
{
    LUMVARA_REQUIRE_DISPLAY();
    BarRig rig;
    rig.host->move (rig.host->centreOf (rig.slider));
    EXPECT_EQ (rig.hint(), "Drive: how hard the stage is pushed");
    rig.host->move (rig.host->centreOf (rig.button));
    EXPECT_EQ (rig.hint(), "") << "a button without a tooltip never shows its parent's";
    rig.host->move (rig.host->at (rig.panel, { 600.0f, 20.0f }));
    EXPECT_EQ (rig.hint(), "Panel: the panel's own tip");

    touch::LongPress::ScopedFingerSource finger { DesktopHost::finger };
    rig.host->touchDown (rig.host->centreOf (rig.slider));
    rig.host->touchUp (rig.host->centreOf (rig.slider));
    pumpMessages (150);
    EXPECT_EQ (rig.hint(), "Drive: how hard the stage is pushed") << "in touch mode the last touch decides, not the mouse";
    // The point lies 10 px from where the mouse was last put, so this is a real movement and can
    // take the hint back from the finger.
    rig.host->move (rig.host->at (rig.panel, { 610.0f, 20.0f }));
    EXPECT_EQ (rig.hint(), "Panel: the panel's own tip") << "the mouse takes over again";
}

TEST (HintBar, MenuHintShowsOnlyWhileItsMenuIsOpen)
{
    LUMVARA_REQUIRE_DISPLAY();
    BarRig rig;
    auto& record = ui::highlightedMenuItem();
    ui::setMenuHint (rig.slider, 3, "Third: what the third item does");

    juce::PopupMenu menu;
    menu.addItem (3, "Third");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&rig.slider));
    // No pointer rests on the item in this test, so the record of the highlighted item is filled
    // in by hand. The open menu is taken from JUCE as the current modal component.
    record.owner = &rig.slider;
    record.menuWindow = juce::Component::getCurrentlyModalComponent();
    record.itemId = 3;
    ASSERT_NE (record.menuWindow.get(), nullptr);
    EXPECT_EQ (HintBar::menuHintUnderMouse (rig.slider.getTopLevelComponent()), "Third: what the third item does");
    // This component does not contain the slider that owns the menu, so it must get no hint.
    juce::Component elsewhere;
    EXPECT_EQ (HintBar::menuHintUnderMouse (&elsewhere), "") << "only in the window the menu belongs to";

    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissed menu really close before the hint and the record are read.
    pumpMessages (50);
    EXPECT_EQ (HintBar::menuHintUnderMouse (nullptr), "");
    EXPECT_TRUE (record.isEmpty()) << "a closed menu's record is cleared";
}

TEST (HintBar, PollsOnlyWhileShowing)
{
    LUMVARA_REQUIRE_DISPLAY();
    BarRig rig;
    // The new copy shows A until a poll notices an edit, so its letter tells whether the bar is
    // polling.
    rig.host->click (rig.cell (1));
    ASSERT_EQ (rig.bar.letterOf (1), "A");
    rig.host->setVisible (false);
    setParameter (rig.p, slotMixId (0), 20.0f);
    pumpMessages (300);
    EXPECT_EQ (rig.bar.letterOf (1), "A") << "a hidden bar does not poll";
    rig.host->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return rig.bar.letterOf (1) == "B"; }, 300));
}
