/*
 * Drives the nine-tile effect strip against a real processor, partly through layout and state
 * queries and partly through a desktop window with simulated mouse and finger input. A test
 * changes parameters, pumps the message loop so that the strip can notice, then reads the outcome
 * from its accessors, callbacks, pictures or rendered pixels. StripRig joins processor, strip and
 * window and logs the callbacks, and it empties those logs after start-up so that a test sees just
 * its own events. Tests that open a window begin with LUMVARA_REQUIRE_DISPLAY.
 */
#include "ui/chain/ChainView.h"
#include "ui/chain/SlotEdits.h"

#include "core/ParameterIds.h"
#include "core/RoutingIds.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;
using lumvar::touch::LongPress;
using lumvar::ui::ChainView;

namespace
{
/** A processor, its strip in a 960 x 64 window, and a record of every callback the strip fires. */
struct StripRig
{
    // The strip member already exists when this body sets the slot types, so its first polls can
    // report them as changes. Pumping 80 ms and then clearing keeps these start-up reports out of
    // a test's counts.
    explicit StripRig (std::initializer_list<std::pair<int, int>> slotTypes = {})
    {
        for (auto [slot, type] : slotTypes)
        {
            setParameter (p, slotTypeId (slot), (float) type);
            setParameter (p, slotEnabledId (slot), 1.0f);
        }
        view.onSlotSelected = [this] (int s) { selected.push_back (s); };
        view.onPageChanged = [this] (ChainView::Page pg) { pages.push_back (pg); };
        view.onSlotTypeChanged = [this] (int s) { typeChanges.push_back (s); };
        view.onOpenPicker = [this] (int s) { pickers.push_back (s); };
        // The handler logs the request and also carries out the swap on the processor, so the undo
        // test works on real parameter changes.
        view.onSwapSlots = [this] (int a, int b)
        {
            swaps.emplace_back (a, b);
            ui::swapSlotsAsOneStep (p, a, b);
        };
        // Supplies no picture but counts the request, which shows when the strip rebuilds a tile's
        // picture.
        view.iconMaker = [this] (int, pid::EffectType) -> std::unique_ptr<ui::AnimatedIcon>
        {
            ++iconsMade;
            return {};
        };
        host = std::make_unique<DesktopHost> (view, 960, 64);
        pumpMessages (80);
        clear();
    }

    void clear()
    {
        selected.clear();
        pages.clear();
        typeChanges.clear();
        pickers.clear();
        swaps.clear();
        iconsMade = 0;
    }

    // Aims 10 px below the tile's middle, at y 42 of 64, well clear of the LED, which ends at y
    // 20.
    juce::Point<float> tileCentre (int slot) { return host->at (view, view.slotBounds (slot).toFloat().getCentre().translated (0.0f, 10.0f)); }
    juce::Point<float> ledCentre (int slot) { return host->at (view, view.ledBounds (slot).toFloat().getCentre()); }

    // The order of these members matters: the strip's constructor takes parts of the processor,
    // and the window shows the strip. Destruction runs in reverse, so the window goes before the
    // strip and the strip before the processor.
    LumvarAudioProcessor p;
    ChainView view { p.stateTree, p.modulation };
    std::unique_ptr<DesktopHost> host;
    std::vector<int> selected, typeChanges, pickers;
    std::vector<ChainView::Page> pages;
    std::vector<std::pair<int, int>> swaps;
    int iconsMade = 0;
};

/** Counts the change gestures of one parameter. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Listens for exactly its own lifetime, so it must be destroyed before the parameter it refers
    // to.
    explicit GestureCount (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCount() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0, values = 0;
};

// Returns the ID of the first float parameter that has the slot's envelope prefix and a range
// without steps. An interval of 0 means the value is not snapped, so a test can set 0.8 of the
// range and read the same value back. The result is empty when nothing matches, and the caller has
// to check for that.
juce::String firstEnvelopeParameter (LumvarAudioProcessor& p, int slot)
{
    const auto prefix = slotEnvelopePrefix (slot, false);
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (param))
            if (ranged->getParameterID().startsWith (prefix) && ranged->getNormalisableRange().interval == 0.0f)
                return ranged->getParameterID();
    return {};
}
} // namespace

TEST (ChainView, TilesAndLedsFollowTheStripWidth)
{
    struct Case
    {
        int width, c, lastX;
    };
    // At 960 px a tile is 104 wide with a gap of 2, so the last starts at 8 * 106 = 848 and gets
    // the remaining 112 px. At 940 px it starts at 8 * 104 = 832 and gets 108.
    for (const auto& k : { Case { 960, 104, 848 }, Case { 940, 102, 832 } })
    {
        LumvarAudioProcessor p;
        ChainView view (p.stateTree, p.modulation);
        view.setSize (k.width, 64);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (view.slotBounds (i), juce::Rectangle<int> (i * (k.c + 2), 0, k.c, 64)) << k.width << " tile " << i;
            // This compares neighbours for tiles 0 to 6. Tile 7 ends at 7 * 106 + 104 = 846 in the
            // wide case, and its gap is covered by the last tile's start at 848.
            EXPECT_EQ (view.slotBounds (i).getRight() + 2, i < 7 ? view.slotBounds (i + 1).getX() : view.slotBounds (i).getRight() + 2);
        }
        EXPECT_EQ (view.slotBounds (8), juce::Rectangle<int> (k.lastX, 0, k.width - k.lastX, 64)) << "the last tile takes the remainder";
        // The LED stops 2 px short of the tile's right edge: on tile 0 at 960 px it spans x 84 to
        // 102.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (view.ledBounds (i), juce::Rectangle<int> (view.slotBounds (i).getRight() - 20, 2, 18, 18));
    }
}

TEST (ChainView, SplitBarsGroupAdjacentBranchSlots)
{
    LumvarAudioProcessor p;
    ChainView view (p.stateTree, p.modulation);
    view.setSize (960, 64);
    // Gives the strip time to take up the routing parameters before it is asked about them; this
    // test opens no window.
    auto settle = [] { pumpMessages (80); };

    // Slots 2 to 4 sit on branches 1, 2 and 1. They are adjacent and none is on branch 0, so they
    // form one group with 2 bars, while slots 1 and 5 stay outside it.
    setParameter (p, routeBranchId (2), 1.0f);
    setParameter (p, routeBranchId (3), 2.0f);
    setParameter (p, routeBranchId (4), 1.0f);
    settle();
    for (int s : { 2, 3, 4 })
        EXPECT_EQ (view.branchCountOf (s), 2) << s;
    EXPECT_EQ (view.branchCountOf (1), 0);
    EXPECT_EQ (view.branchCountOf (5), 0);
    EXPECT_TRUE (view.isJoinedToNext (2));
    EXPECT_TRUE (view.isJoinedToNext (3));
    EXPECT_FALSE (view.isJoinedToNext (4)) << "the group's last slot";

    setParameter (p, routeStartId (3), 1.0f);
    settle();
    EXPECT_FALSE (view.isJoinedToNext (2)) << "a split start begins a new group";
    EXPECT_TRUE (view.isJoinedToNext (3));

    // Slots 3 and 4 are now on branches 2 and 3 and show 3 bars: the count follows the highest
    // branch, not how many branches are in use. Slot 2, alone on branch 1 since the new split
    // start, still shows 2, so a group does not drop to a single bar.
    setParameter (p, routeBranchId (4), 3.0f);
    settle();
    EXPECT_EQ (view.branchCountOf (3), 3) << "a slot on branch 3 raises its group to 3 bars";
    EXPECT_EQ (view.branchCountOf (2), 2);
}

TEST (ChainView, PageIsNotifiedOnlyWhenItChanges)
{
    LumvarAudioProcessor p;
    ChainView view (p.stateTree, p.modulation);
    std::vector<ChainView::Page> pages;
    view.onPageChanged = [&] (ChainView::Page pg) { pages.push_back (pg); };
    // The strip starts on the effect page, so this call changes nothing. Of the four calls the
    // second and the fourth change the page, and just those two are reported.
    view.setPage (ChainView::effectPage);
    view.setPage (ChainView::lfoPage);
    view.setPage (ChainView::lfoPage);
    view.setPage (ChainView::routingPage);
    EXPECT_EQ (pages, (std::vector<ChainView::Page> { ChainView::lfoPage, ChainView::routingPage }));
    EXPECT_EQ (view.getPage(), ChainView::routingPage);
}

TEST (ChainView, ClicksSelectOccupiedTilesAndAskForEffectsInEmptyOnes)
{
    LUMVARA_REQUIRE_DISPLAY();
    StripRig rig ({ { 1, pid::delay } });
    EXPECT_EQ (rig.view.getSlotType (1), (int) pid::delay);
    // Leaving the effect page first makes the click's return to it visible in the log; the clear
    // drops the page change made here.
    rig.view.setPage (ChainView::routingPage);
    rig.clear();

    rig.host->click (rig.tileCentre (1));
    EXPECT_EQ (rig.selected, std::vector<int> { 1 });
    EXPECT_EQ (rig.pages, std::vector<ChainView::Page> { ChainView::effectPage }) << "a tile click shows the effect page";
    EXPECT_TRUE (rig.pickers.empty()) << "an occupied tile opens no picker";
    // Time for a few polls, so a type change or a new picture that came late would still be
    // caught.
    pumpMessages (80);
    EXPECT_TRUE (rig.typeChanges.empty());
    EXPECT_EQ (rig.iconsMade, 0) << "selecting rebuilds no picture";

    rig.clear();
    const auto empty = rig.tileCentre (4);
    // Press and release are sent separately to show which does what: the press selects the slot,
    // the release asks for the picker.
    rig.host->move (empty);
    rig.host->press (empty);
    EXPECT_EQ (rig.selected, std::vector<int> { 4 });
    EXPECT_TRUE (rig.pickers.empty()) << "the picker waits for the release";
    rig.host->release (empty);
    EXPECT_EQ (rig.pickers, std::vector<int> { 4 });

    rig.clear();
    rig.host->rightClick (rig.tileCentre (1));
    EXPECT_EQ (rig.pickers, std::vector<int> { 1 }) << "a right click asks for an effect on any tile";
    EXPECT_TRUE (rig.selected.empty());

    rig.clear();
    rig.host->dragFromTo (empty, empty + juce::Point<float> (8.0f, 0.0f), 4);
    EXPECT_EQ (rig.pickers, std::vector<int> { 4 }) << "8 px of movement is still a click";
    EXPECT_TRUE (rig.swaps.empty());

    rig.clear();
    // Moving 20 px down from y 42 ends at y 62, still inside the 64 px tile. That is far enough to
    // be a drag and no longer a click, yet there is no second tile to swap with. The next drag
    // ends at y 200, below the strip.
    rig.host->dragFromTo (rig.tileCentre (1), rig.tileCentre (1) + juce::Point<float> (0.0f, 20.0f), 4);
    rig.host->dragFromTo (rig.tileCentre (4), { 500.0f, 200.0f }, 4);
    EXPECT_TRUE (rig.swaps.empty()) << "releasing over the pressed tile or outside every tile swaps nothing";
    EXPECT_TRUE (rig.pickers.empty()) << "a drag is no click";
}

TEST (ChainView, DragSwapsTwoSlotsAsOneUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    StripRig rig ({ { 2, pid::delay }, { 5, pid::reverb } });
    auto& p = rig.p;
    // Slot 5's matching parameter is found by putting its prefix in front of the rest of slot 2's
    // ID, so both IDs name the same envelope setting.
    const auto envelope2 = firstEnvelopeParameter (p, 2);
    ASSERT_TRUE (envelope2.isNotEmpty());
    const auto envelope5 = slotPrefix (5) + envelope2.substring (slotPrefix (2).length());
    setParameter (p, slotMixId (2), 40.0f);
    setParameter (p, slotMixId (5), 90.0f);
    auto* envParam = findParameter (p, envelope2);
    // setParameter takes plain units, so 0.8 of the range is converted first.
    setParameter (p, envelope2, envParam->convertFrom0to1 (0.8f));
    const float envValue = parameterValue (p, envelope2), envDefault = parameterValue (p, envelope5);
    // If both slots held the same envelope value, a swap that forgot the envelopes would go
    // unnoticed.
    ASSERT_NE (envValue, envDefault);
    // A modulation route aimed at slot 2's mix: the swap has to move its destination along with
    // the effect.
    ModMatrix::Route route;
    route.dest = slotMixId (2);
    route.targetIndex = p.modulation.targetIndex (route.dest);
    route.amount = 0.5f;
    ASSERT_GE (p.modulation.getMatrix().addRoute (route), 0);
    // Puts a separate named step under the swap. After one undo its name must be on top again,
    // which would fail if the swap had been split into several steps or merged into this one.
    p.undoManager.beginNewTransaction ("Before");
    setParameter (p, slotMixId (0), 70.0f);
    // The long waits in this test let parameter changes reach the undo history before it is read
    // or stepped through.
    pumpMessages (600);

    // Looks the route up afresh at each call, because the swap, the undo and the redo each change
    // its destination.
    auto routeDest = [&] { return p.modulation.getMatrix().routeSpan()[0].dest; };
    // Takes the slot where the delay should be and derives the rest. With 5, slot 5 must hold the
    // delay, mix 40, the changed envelope value and the route, while slot 2 holds the reverb, mix
    // 90 and the default envelope.
    auto expectSlots = [&] (int delaySlot, const char* when)
    {
        const int other = delaySlot == 2 ? 5 : 2;
        EXPECT_EQ ((int) parameterValue (p, slotTypeId (delaySlot)), (int) pid::delay) << when;
        EXPECT_EQ ((int) parameterValue (p, slotTypeId (other)), (int) pid::reverb) << when;
        EXPECT_NEAR (parameterValue (p, slotMixId (delaySlot)), 40.0f, 0.01f) << when;
        EXPECT_NEAR (parameterValue (p, slotMixId (other)), 90.0f, 0.01f) << when;
        EXPECT_NEAR (parameterValue (p, delaySlot == 2 ? envelope2 : envelope5), envValue, 1e-4f) << when;
        EXPECT_NEAR (parameterValue (p, delaySlot == 2 ? envelope5 : envelope2), envDefault, 1e-4f) << when;
        EXPECT_EQ (routeDest(), slotMixId (delaySlot)) << when;
    };

    rig.view.setSelectedSlot (2);
    pumpMessages (80);
    rig.host->screenshot ("chain-strip-before-swap");
    rig.host->dragFromTo (rig.tileCentre (2), rig.tileCentre (5));
    EXPECT_EQ (rig.swaps, (std::vector<std::pair<int, int>> { { 2, 5 } }));
    rig.clear();
    expectSlots (5, "after the drag");

    pumpMessages (650);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Swap slots");
    ASSERT_TRUE (p.undoManager.undo());
    pumpMessages (650);
    expectSlots (2, "after one undo");
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Before") << "the swap was one step";

    ASSERT_TRUE (p.undoManager.redo());
    pumpMessages (650);
    expectSlots (5, "after redo");
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Swap slots");
}

TEST (ChainView, LedClickSwitchesTheSlotInOneNamedStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    StripRig rig ({ { 3, pid::delay } });
    auto& p = rig.p;
    auto* enabled = findParameter (p, slotEnabledId (3));
    ASSERT_NE (enabled, nullptr);
    // Lets the rig's own parameter changes settle, so they do not end up in the steps examined
    // below.
    pumpMessages (600);

    // An edit that nothing has closed yet must not be swallowed into the switch's step.
    p.undoManager.beginNewTransaction ("Mix");
    setParameter (p, slotMixId (0), 30.0f);

    // Attached after the set-up, so it counts the click alone. One begin, one value and one end
    // let a host record the switch as a single automation gesture.
    GestureCount gestures (*enabled);
    rig.host->click (rig.ledCentre (3));
    EXPECT_LT (parameterValue (p, slotEnabledId (3)), 0.5f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.values, 1);
    EXPECT_TRUE (rig.selected.empty()) << "the LED selects nothing";

    pumpMessages (650);
    // The step name depends on the slot and its new state, hence false for a slot that was just
    // switched off.
    EXPECT_EQ (p.undoManager.getUndoDescription(), ChainView::ledStepName (3, false));
    ASSERT_TRUE (p.undoManager.undo());
    pumpMessages (100);
    EXPECT_GT (parameterValue (p, slotEnabledId (3)), 0.5f);
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 30.0f, 0.01f) << "the earlier edit is its own step";
    EXPECT_EQ (p.undoManager.getUndoDescription(), "Mix");
}

TEST (ChainView, LongPressOpensMenusWithoutActingOnTheRelease)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto longPress = LongPress::shared();
    LongPress::ScopedFingerSource finger { DesktopHost::finger };
    StripRig rig ({ { 3, pid::delay }, { 6, pid::reverb } });
    longPress->listenTo (*rig.host);
    auto& p = rig.p;
    auto& seq = p.modulation.getSequencer();
    // Slot 3 must have no gate row here, because a hold on the LED of a slot with one opens the
    // gate menu and not the picker. findRow gives a negative index when there is no row.
    seq.removeRow (seq.findRow (slotEnabledId (3)));
    ASSERT_LT (seq.findRow (slotEnabledId (3)), 0);

    // Keeps the finger down for 150 ms beyond the hold time, so the long press fires before the
    // release. The last 50 ms give an unwanted reaction to the release time to arrive before the
    // checks.
    auto hold = [&] (juce::Point<float> at)
    {
        rig.host->touchDown (at);
        pumpMessages (LongPress::holdMilliseconds + 150);
        rig.host->touchUp (at);
        pumpMessages (50);
    };

    hold (rig.ledCentre (3));
    EXPECT_EQ (rig.pickers, std::vector<int> { 3 }) << "without a gate row the LED asks for an effect";
    EXPECT_GT (parameterValue (p, slotEnabledId (3)), 0.5f) << "a held finger does not switch the slot";

    rig.clear();
    hold (rig.tileCentre (6));
    EXPECT_EQ (rig.pickers, std::vector<int> { 6 }) << "once, for the hold only";
    EXPECT_TRUE (rig.swaps.empty());

    rig.clear();
    // No time is pumped between down and up, so the touch ends long before the hold time.
    rig.host->touchDown (rig.ledCentre (3));
    rig.host->touchUp (rig.ledCentre (3));
    pumpMessages (20);
    EXPECT_LT (parameterValue (p, slotEnabledId (3)), 0.5f) << "a tap still switches it";

    // With a gate row the hold opens the gate menu instead of the picker.
    rig.clear();
    ASSERT_GE (p.modulation.addSequencerRow (slotEnabledId (6)), 0);
    rig.host->touchDown (rig.ledCentre (6));
    // The menu has to be closed while the finger is still down, so the test waits for the moment
    // the hold fires and does not use the helper above, which also releases.
    ASSERT_TRUE (pumpUntil ([] { return LongPress::fired(); }, LongPress::holdMilliseconds + 300));
    // The call returns true when a menu was open, so it closes the menu and proves it was there in
    // one step.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the gate menu opened";
    rig.host->touchUp (rig.ledCentre (6));
    pumpMessages (20);
    EXPECT_TRUE (rig.pickers.empty());
    EXPECT_GT (parameterValue (p, slotEnabledId (6)), 0.5f);
    // Lets messages left over from the closed menu run while the rig still exists.
    pumpMessages (50);
}

TEST (ChainView, GateRingShowsOnlyWhileTheRowWouldSwitchTheSlot)
{
    LumvarAudioProcessor p;
    setParameter (p, slotTypeId (3), (float) pid::delay);
    setParameter (p, slotEnabledId (3), 1.0f);
    ChainView view (p.stateTree, p.modulation);
    view.setSize (960, 64);
    auto& seq = p.modulation.getSequencer();
    const int row = p.modulation.addSequencerRow (slotEnabledId (3));
    ASSERT_GE (row, 0);
    pumpMessages (80);
    EXPECT_FALSE (view.hasActiveGateRow (3)) << "all steps on, certain and unvaried";
    EXPECT_FALSE (view.isGateActive (3));

    // One step at 0 is enough: the row can now turn the slot off, so the ring appears at a
    // following poll.
    seq.setStepValue (row, 5, 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return view.isGateActive (3); }, 200));

    seq.setRowMuted (row, true);
    EXPECT_TRUE (pumpUntil ([&] { return ! view.isGateActive (3); }, 200)) << "muted in the playing scene";
}

TEST (ChainView, PollsWhileItsWindowIsShowing)
{
    LUMVARA_REQUIRE_DISPLAY();
    StripRig rig;
    rig.host->setVisible (false);
    setParameter (rig.p, slotTypeId (7), (float) pid::chorus);
    pumpMessages (150);
    EXPECT_TRUE (rig.typeChanges.empty()) << "nothing polls while the window is hidden";
    // The change made while hidden is not lost. The strip compares with the type it last knew, so
    // it reports slot 7 once after the window returns.
    rig.host->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return rig.typeChanges == std::vector<int> { 7 }; }, 200));
    EXPECT_EQ (rig.iconsMade, 1) << "the new type gets its picture";

    // The wide layout hides only the strip; the editor still learns of type changes through it.
    rig.view.setVisible (false);
    setParameter (rig.p, slotTypeId (7), (float) pid::phaser);
    EXPECT_TRUE (pumpUntil ([&] { return rig.typeChanges.size() == 2; }, 200));
    EXPECT_EQ (rig.view.getSlotType (7), (int) pid::phaser);
}

// Pictures are ticked from the strip's display clock with the time since the last frame, limited to 0.1 s; a
// picture that never asks for a repaint is not painted again.
TEST (ChainView, TicksItsPicturesWithTheClampedFrameTime)
{
    LUMVARA_REQUIRE_DISPLAY();
    // The strip owns its pictures, so this one writes into variables of the test, which can be
    // read without keeping a pointer to it.
    struct Recorder : ui::AnimatedIcon
    {
        explicit Recorder (std::vector<float>& log, int& painted) : seconds (log), paints (painted) {}
        bool tick (float s) override
        {
            seconds.push_back (s);
            return false;
        }
        void paint (juce::Graphics&, juce::Rectangle<float> b, juce::Colour) override
        {
            ++paints;
            // The box is at most 28 px high and 1.55 times as wide as it is high, so up to 43.4 px
            // at full height; the extra 0.01 absorbs float rounding.
            EXPECT_LE (b.getHeight(), 28.0f);
            EXPECT_LE (b.getWidth(), 1.55f * b.getHeight() + 0.01f);
        }
        std::vector<float>& seconds;
        int& paints;
    };

    // Each of the nine slots is set, the empty ones too, so a default effect cannot add a second
    // picture to the counts.
    LumvarAudioProcessor p;
    for (int slot = 0; slot < 9; ++slot)
        setParameter (p, slotTypeId (slot), slot == 4 ? (float) pid::comp : 0.0f);
    ChainView view (p.stateTree, p.modulation);
    std::vector<float> seconds;
    int paints = 0, made = 0;
    view.iconMaker = [&] (int slot, pid::EffectType type) -> std::unique_ptr<ui::AnimatedIcon>
    {
        if (type == pid::none)
            return {};
        ++made;
        EXPECT_EQ (slot, 4);
        EXPECT_EQ (type, pid::comp);
        return std::make_unique<Recorder> (seconds, paints);
    };
    DesktopHost host (view, 960, 64);
    pumpMessages (300);
    ASSERT_EQ (made, 1) << "one picture, for the one occupied slot";
    ASSERT_GT (seconds.size(), 3u);
    for (float s : seconds)
    {
        EXPECT_GE (s, 0.0f);
        EXPECT_LE (s, 0.1f);
    }
    EXPECT_GE (paints, 1);

    // A stalled message thread gives one frame of 0.1 s, not a jump.
    juce::Thread::sleep (1000);
    // The old size is the index of the first frame after the stall. About a second has passed
    // since the frame before it, yet its tick must receive 0.1.
    const size_t before = seconds.size();
    pumpMessages (100);
    ASSERT_GT (seconds.size(), before);
    EXPECT_FLOAT_EQ (seconds[before], 0.1f);

    // Nothing asked for a repaint: the picture was not painted again.
    const int painted = paints;
    pumpMessages (300);
    EXPECT_EQ (paints, painted);
}

// With a backdrop the strip is opaque and paints its gaps itself; a moving picture repaints no more of its tile
// than the picture's reach, so neither the window under the strip nor the tile's name row is drawn again.
TEST (ChainView, MovingPicturesRepaintOnlyTheirReach)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Asks for a repaint at each tick and records the clip of each paint, which shows how much the
    // strip really had redrawn. It also keeps its last box, so the test can work out the allowed
    // area.
    struct Mover : ui::AnimatedIcon
    {
        explicit Mover (std::vector<juce::Rectangle<int>>& c) : clips (c) {}
        bool tick (float) override { return true; }
        void paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c) override
        {
            clips.push_back (g.getClipBounds());
            box = b;
            g.setColour (c);
            g.fillRect (b);
        }
        std::vector<juce::Rectangle<int>>& clips;
        juce::Rectangle<float> box;
    };
    // Stands in for the window content under the strip. JUCE redraws what lies behind a component
    // that is not opaque, so a rising count would mean the strip had lost its opacity.
    struct CountingParent : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::white);
        }
        int paints = 0;
    };

    constexpr juce::uint32 behind = 0xff0a0b0e;
    LumvarAudioProcessor p;
    for (int slot = 0; slot < 9; ++slot)
        setParameter (p, slotTypeId (slot), slot == 3 ? (float) pid::chorus : 0.0f);
    ChainView view (p.stateTree, p.modulation);
    std::vector<juce::Rectangle<int>> clips;
    // Borrowed from the strip, which owns the picture; valid as long as slot 3 keeps its effect.
    Mover* mover = nullptr;
    view.iconMaker = [&] (int, pid::EffectType type) -> std::unique_ptr<ui::AnimatedIcon>
    {
        if (type == pid::none)
            return {};
        auto made = std::make_unique<Mover> (clips);
        mover = made.get();
        return made;
    };
    view.setBackdrop (juce::Colour (behind));
    EXPECT_TRUE (view.isOpaque());
    CountingParent parent;
    parent.addAndMakeVisible (view);
    view.setBounds (0, 0, 960, 64);
    DesktopHost host (parent, 960, 64);
    ASSERT_TRUE (pumpUntil ([&] { return mover != nullptr && ! clips.empty(); }, 500));

    const auto shot = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    // The right edge of tile 0 is x 104, the first of the two gap pixels 104 and 105, so the pixel
    // read belongs to no tile.
    const auto gap = view.slotBounds (0).getRight();
    EXPECT_EQ (shot.getPixelAt (gap, 30), juce::Colour (behind)) << "the gap between two tiles";

    // The box grown by the reach and rounded outwards to whole pixels. Box, clips and tile bounds
    // are all in the strip's coordinates, so they compare directly.
    const auto reach = mover->box.expanded (ui::tilePictureReach).getSmallestIntegerContainer();
    const auto tile = view.slotBounds (3);
    // Start-up painting has to finish before the counters are reset, or its full repaints would be
    // taken for those of the moving picture.
    pumpMessages (100);
    parent.paints = 0;
    clips.clear();
    pumpMessages (200);
    EXPECT_EQ (parent.paints, 0) << "the window under the strip stays as it was";
    ASSERT_FALSE (clips.empty()) << "the picture keeps moving";
    for (const auto& clip : clips)
    {
        EXPECT_TRUE (reach.contains (clip)) << clip.toString() << " beyond " << reach.toString();
        // The outermost pixel of the tile is left alone as well, and the next check keeps the clip
        // below the 16 px name row.
        EXPECT_TRUE (tile.reduced (1).contains (clip)) << clip.toString();
        EXPECT_GT (clip.getY(), tile.getY() + 16) << "the name row is not drawn again";
    }
}

// A paint clipped to part of the strip (a picture's box, a piece across two tiles, the LED, a name) puts there
// exactly what a full paint puts there: the tiles' kept faces and LEDs are drawn from the right place.
TEST (ChainView, PartialPaintsMatchTheFullPaint)
{
    LUMVARA_REQUIRE_DISPLAY();
    // A diagonal line differs in each row and column, so a picture drawn at a wrong offset shows
    // up as changed pixels.
    struct Diagonal : ui::AnimatedIcon
    {
        bool tick (float) override { return false; }
        void paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c) override
        {
            g.setColour (c);
            g.drawLine ({ b.getTopLeft(), b.getBottomRight() }, 1.5f);
        }
    };
    LumvarAudioProcessor p;
    // Slots 0, 3 and 6 are empty and the odd slots are switched off, which mixes empty, occupied,
    // on and off tiles in one strip.
    for (int slot = 0; slot < 9; ++slot)
    {
        setParameter (p, slotTypeId (slot), slot % 3 == 0 ? 0.0f : (float) pid::chorus);
        setParameter (p, slotEnabledId (slot), slot % 2 == 0 ? 1.0f : 0.0f);
    }
    ChainView view (p.stateTree, p.modulation);
    view.iconMaker = [] (int, pid::EffectType type) -> std::unique_ptr<ui::AnimatedIcon>
    { return type == pid::none ? nullptr : std::make_unique<Diagonal>(); };
    view.setBackdrop (juce::Colour (0xff0a0b0e));
    DesktopHost host (view, 960, 64);
    view.setSelectedSlot (4);
    pumpMessages (150);

    // Paints the strip into a new software image, clipped if a region is given. The magenta ground
    // marks what was not painted: a pixel the strip misses inside the clip stays magenta and
    // differs from the full paint.
    auto render = [&] (std::optional<juce::RectangleList<int>> clip)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colour (0xffff00ff));
        juce::Graphics g (image);
        if (clip.has_value())
            g.reduceClipRegion (*clip);
        view.paintEntireComponent (g, false);
        return image;
    };
    const auto full = render (std::nullopt);
    const auto t1 = view.slotBounds (1), t4 = view.slotBounds (4), t5 = view.slotBounds (5);
    // On a 104 x 64 tile this leaves a box 92 px wide from y 22 to y 62, below the name row.
    const auto box1 = t1.withTrimmedTop (20).reduced (6, 2), box4 = t4.withTrimmedTop (20).reduced (6, 2);
    // The piece across the gap is 2 + 10 = 12 px wide, so it takes in 5 px of each neighbour.
    const juce::RectangleList<int> parts[] = {
        box4,                                                                      // the picture's box
        { { t4.getRight() - 5, t4.getY() + 10, t5.getX() - t4.getRight() + 10, 30 } }, // across the gap
        view.ledBounds (1).expanded (2),                                           // the LED
        t1.withHeight (16),                                                        // the name row
        t5.withTrimmedTop (t5.getHeight() - 6),                                    // the bottom edge
        [&] { juce::RectangleList<int> both (box1); both.add (box4); return both; }(), // two boxes in one frame
    };
    for (const auto& part : parts)
    {
        const auto partial = render (part);
        // Counts pixels inside the part alone, since outside it the partial image is still
        // magenta.
        int differing = 0;
        for (const auto& r : part)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    differing += partial.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << part.getBounds().toString();
    }
}

// Given an activity stamp, still pictures stop being ticked at every frame: a look every quarter second catches a
// picture that moves by its own clock, and the first frame after the stamp moves ticks them all again.
TEST (ChainView, StillPicturesRestUntilTheStampOrAPictureMoves)
{
    LUMVARA_REQUIRE_DISPLAY();
    // One picture that can be still or moving: the test flips the flag it returns and reads the
    // tick count, both held by reference.
    struct Scripted : ui::AnimatedIcon
    {
        explicit Scripted (int& t, bool& m) : ticks (t), moving (m) {}
        bool tick (float) override { return ++ticks, moving; }
        void paint (juce::Graphics&, juce::Rectangle<float>, juce::Colour) override {}
        int& ticks;
        bool& moving;
    };
    LumvarAudioProcessor p;
    for (int slot = 0; slot < 9; ++slot)
        setParameter (p, slotTypeId (slot), slot == 2 ? (float) pid::tremolo : 0.0f);
    ChainView view (p.stateTree, p.modulation);
    int ticks = 0;
    bool moving = true;
    // Atomic because another thread raises it while the strip reads it during the message loop.
    std::atomic<std::uint64_t> stamp { 0 };
    view.iconMaker = [&] (int, pid::EffectType type) -> std::unique_ptr<ui::AnimatedIcon>
    { return type == pid::none ? nullptr : std::make_unique<Scripted> (ticks, moving); };
    view.setActivityStamp ([&stamp] { return stamp.load(); });
    DesktopHost host (view, 960, 64);

    pumpMessages (500);
    EXPECT_FALSE (view.picturesResting()) << "a moving picture keeps the strip ticking";
    moving = false;
    ASSERT_TRUE (pumpUntil ([&] { return view.picturesResting(); }, 2000));
    int before = ticks;
    pumpMessages (1000);
    // A look each quarter second gives about 4 ticks in 1000 ms; the limits of 2 and 6 leave room
    // for timer jitter, while ticking at each frame would go far beyond them.
    EXPECT_LE (ticks - before, 6) << "about four looks a second at rest";
    EXPECT_GE (ticks - before, 2);

    // Another thread moves a parameter or plays a block: the next frame or two tick again.
    before = ticks;
    std::thread ([&stamp] { ++stamp; }).join();
    // The limit of 50 ms is much shorter than the quarter second between looks, so a tick within
    // it points to the stamp and not to a routine look.
    ASSERT_TRUE (pumpUntil ([&] { return ticks > before; }, 50));
    EXPECT_FALSE (view.picturesResting());
    ASSERT_TRUE (pumpUntil ([&] { return view.picturesResting(); }, 2000));

    // A picture moving by itself is found at the next look and ticked at every frame from then on.
    moving = true;
    // The stamp stays put this time, so the strip has to wait for its next look, at most about 250
    // ms away; 400 ms leaves some slack.
    ASSERT_TRUE (pumpUntil ([&] { return ! view.picturesResting(); }, 400));
    before = ticks;
    pumpMessages (300);
    // Twelve ticks in 300 ms is 40 a second, where resting looks would give one or two.
    EXPECT_GE (ticks - before, 12);
}
