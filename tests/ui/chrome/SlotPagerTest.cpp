/*
 * Sends clicks and drags to a slot pager in a desktop host and compares what comes back through
 * its callbacks. PagerRig feeds the pager from its own arrays and records each call, so a test
 * presses a point taken from layout() and then reads the vectors. The last test counts paints
 * instead, after changing an array without telling the pager.
 */
#include "support/GuiRig.h"
#include "ui/chrome/SlotPager.h"

#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Nine slots, of which 0, 2 and 8 hold an effect; every callback is recorded. */
struct PagerRig
{
    // The callbacks capture this, so a rig must stay where it was built.
    PagerRig()
    {
        pager.nameOfSlot = [this] (int slot) { return names[(size_t) slot]; };
        pager.colourOfSlot = [] (int) { return juce::Colour (0xffff8800); };
        pager.isSlotOn = [this] (int slot) { return on[(size_t) slot]; };
        pager.onSelectSlot = [this] (int slot) { selected.push_back (slot); };
        pager.onChooseEffect = [this] (int slot) { chosen.push_back (slot); };
        pager.onToggleSlot = [this] (int slot) { toggled.push_back (slot); };
    }

    juce::Point<float> at (juce::Rectangle<float> area) { return host.at (pager, area.getCentre()); }

    std::array<juce::String, 9> names { "EQ", "", "Delay", "", "", "", "", "", "Valve" };
    std::array<bool, 9> on {};
    ui::SlotPager pager { 9 };
    // Declared after pager, because members are initialised in order and the host is handed the
    // pager; it is also destroyed before it.
    DesktopHost host { pager, 600, 40 };
    std::vector<int> selected, chosen, toggled;
};
} // namespace

TEST (SlotPager, LayoutFollowsTheWidth)
{
    LUMVARA_REQUIRE_DISPLAY();
    PagerRig rig;
    const auto l = rig.pager.layout();
    EXPECT_EQ (l.previous, juce::Rectangle<float> (0, 0, 44, 40));
    EXPECT_EQ (l.next, juce::Rectangle<float> (556, 0, 44, 40));
    // Nine dots of 22 px make 198, set against the next arrow: 556 - 198 = 358. The name takes
    // what the icon leaves, 358 - 80 = 278.
    EXPECT_EQ (l.dots, juce::Rectangle<float> (358, 0, 198, 40));
    EXPECT_EQ (l.icon, juce::Rectangle<float> (44, 0, 36, 40));
    EXPECT_EQ (l.name, juce::Rectangle<float> (80, 0, 278, 40));

    rig.pager.setSize (100, 40);
    const auto narrow = rig.pager.layout();
    EXPECT_EQ (narrow.next.getWidth(), 44.0f);
    // The arrows keep their width and the dots get the rest, 100 - 2 * 44 = 12, so nothing remains
    // for icon and name.
    EXPECT_EQ (narrow.dots.getWidth(), 12.0f);
    EXPECT_EQ (narrow.icon.getWidth(), 0.0f);
    EXPECT_EQ (narrow.name.getWidth(), 0.0f);
}

TEST (SlotPager, ArrowsAndDotsSelectWithinTheSlots)
{
    LUMVARA_REQUIRE_DISPLAY();
    PagerRig rig;
    const auto l = rig.pager.layout();
    rig.host.click (rig.at (l.previous));
    EXPECT_TRUE (rig.selected.empty()) << "previous on the first slot";

    auto dot = [&] (int i) { return rig.host.at (rig.pager, { l.dots.getX() + 22.0f * (float) i + 11.0f, 20.0f }); };
    rig.host.click (dot (4));
    EXPECT_EQ (rig.selected, (std::vector<int> { 4 }));
    rig.host.click (dot (8));
    rig.host.click (rig.at (l.next));
    EXPECT_EQ (rig.selected, (std::vector<int> { 4, 8 })) << "next on the last slot";
    rig.host.click (rig.at (l.previous));
    EXPECT_EQ (rig.pager.getSlot(), 7);

    rig.pager.setSlot (2);
    // Out of range, so it is clamped to slot 0. The three recorded calls are the clicks that led
    // to 4, 8 and 7.
    rig.pager.setSlot (-3);
    EXPECT_EQ (rig.pager.getSlot(), 0);
    EXPECT_EQ (rig.selected.size(), 3u) << "setSlot does not call back";
}

TEST (SlotPager, SwipesMoveOneSlotAndAreNoTap)
{
    LUMVARA_REQUIRE_DISPLAY();
    PagerRig rig;
    const auto start = rig.at (rig.pager.layout().name);
    // Exactly 48 px is enough for a swipe; the 47 px case below pins the other side of the limit.
    rig.host.dragFromTo (start, start - juce::Point<float> (48.0f, 0.0f));
    EXPECT_EQ (rig.selected, (std::vector<int> { 1 }));
    EXPECT_TRUE (rig.chosen.empty()) << "the release after a swipe is no tap";

    rig.host.dragFromTo (start, start - juce::Point<float> (200.0f, 0.0f), 20);
    EXPECT_EQ (rig.pager.getSlot(), 2) << "one press swipes at most one slot";

    rig.host.dragFromTo (start, start + juce::Point<float> (47.0f, 0.0f));
    EXPECT_EQ (rig.pager.getSlot(), 2) << "47 px is no swipe, and too far for a tap";
    EXPECT_TRUE (rig.chosen.empty());

    rig.pager.setSlot (8);
    // Drops the 1 and 2 of the earlier swipes, so the check sees only the last drag.
    rig.selected.clear();
    rig.host.dragFromTo (start, start - juce::Point<float> (60.0f, 0.0f));
    EXPECT_TRUE (rig.selected.empty()) << "no slot after the last";
}

TEST (SlotPager, IconTogglesAnOccupiedSlotAndTheNameChoosesAnEffect)
{
    LUMVARA_REQUIRE_DISPLAY();
    PagerRig rig;
    const auto l = rig.pager.layout();
    rig.host.click (rig.at (l.icon));
    rig.host.click (rig.at (l.name));
    EXPECT_EQ (rig.toggled, (std::vector<int> { 0 }));
    EXPECT_EQ (rig.chosen, (std::vector<int> { 0 }));

    // Slot 1 has an empty name, and that alone makes it count as empty.
    rig.pager.setSlot (1);
    rig.host.click (rig.at (l.icon));
    EXPECT_EQ (rig.toggled.size(), 1u);
    EXPECT_EQ (rig.chosen, (std::vector<int> { 0, 1 })) << "the icon of an empty slot asks for an effect";

    // Without callbacks every slot counts as empty and taps only move the pager.
    ui::SlotPager bare (9);
    DesktopHost host (bare, 600, 40);
    host.click (host.at (bare, bare.layout().icon.getCentre()));
    host.click (host.at (bare, bare.layout().next.getCentre()));
    EXPECT_EQ (bare.getSlot(), 1);
}

TEST (SlotPager, DrawsOnlyWhenWhatItShowsChanged)
{
    LUMVARA_REQUIRE_DISPLAY();
    PagerRig rig;
    int paints = 0;
    // A child laid over the whole pager, so it is painted again whenever a part of the pager is.
    // It lets the mouse through.
    struct Counter : juce::Component
    {
        int& n;
        explicit Counter (int& count) : n (count) { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++n; }
    } counter (paints);
    rig.pager.addAndMakeVisible (counter);
    counter.setBounds (rig.pager.getLocalBounds());
    // The window's first exposure can arrive late on a busy display: wait until drawing has stopped.
    for (int i = 0, before = -1; i < 10 && paints != before; ++i)
    {
        // Taken before pumping, so the loop ends after the first pass that adds no paint. Starting
        // at -1 ensures one pass.
        before = paints;
        pumpMessages (300);
    }

    paints = 0;
    pumpMessages (500);
    EXPECT_EQ (paints, 0);

    // Only the array changes, so a repaint shows that the pager asked isSlotOn again by itself.
    rig.on[0] = true;
    EXPECT_TRUE (pumpUntil ([&] { return paints > 0; }, 500)) << "a slot switched on elsewhere is shown";

    // Hidden and shown again, it polls again.
    rig.pager.setVisible (false);
    pumpMessages (200);
    rig.pager.setVisible (true);
    pumpMessages (300);
    // Showing the pager paints it too; without this reset those paints would satisfy the check
    // below.
    paints = 0;
    rig.on[0] = false;
    EXPECT_TRUE (pumpUntil ([&] { return paints > 0; }, 500));
}
