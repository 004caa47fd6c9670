/*
 * Clicks and drags on a six-tab bar in a desktop host, with the reported tab indices collected in
 * order, show when a press counts as a tap. The distance between press and release decides, not
 * the path between them.
 */
#include "support/GuiRig.h"
#include "ui/chrome/TabBar.h"

#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct TabBarRig
{
    TabBarRig()
    {
        bar.onTabSelected = [this] (int tab) { calls.push_back (tab); };
    }
    juce::Point<float> centreOf (int tab) { return host.at (bar, bar.tabBounds (tab).getCentre()); }

    ui::TabBar bar { juce::StringArray { "Effect", "Env", "Routing", "Sequence", "LFO", "Master" } };
    DesktopHost host { bar, 600, 40 };
    std::vector<int> calls;
};
} // namespace

TEST (TabBar, TapsSelectAndReportEveryTab)
{
    LUMVARA_REQUIRE_DISPLAY();
    TabBarRig rig;
    // Six tabs share 600 px evenly, so tab 2 covers x from 200 to 300.
    EXPECT_EQ (rig.bar.tabBounds (2), juce::Rectangle<float> (200.0f, 0.0f, 100.0f, 40.0f));

    rig.host.click (rig.centreOf (3));
    rig.host.click (rig.centreOf (3));
    EXPECT_EQ (rig.calls, (std::vector<int> { 3, 3 })) << "the selected tab reports again";
    EXPECT_EQ (rig.bar.getSelected(), 3);

    rig.bar.setSelected (5);
    EXPECT_EQ (rig.bar.getSelected(), 5);
    EXPECT_EQ (rig.calls.size(), 2u) << "setSelected does not call back";
}

TEST (TabBar, ADraggedPressCountsOnlyWhenReleasedNearItsStart)
{
    LUMVARA_REQUIRE_DISPLAY();
    TabBarRig rig;
    const auto start = rig.centreOf (1);
    struct Case
    {
        juce::Point<float> end;
        bool counts;
    };
    // The limit lies between 8 and 9 px. The 120 px case ends over tab 2, at x = 270, and must
    // report neither tab.
    const Case cases[] = {
        { start + juce::Point<float> (9.0f, 0.0f), false },
        { start + juce::Point<float> (6.0f, 6.0f), true },       // 8.49 rounds to 8: still a tap
        { start + juce::Point<float> (8.0f, 0.0f), true },
        { start + juce::Point<float> (120.0f, 0.0f), false },
    };
    for (const auto& c : cases)
    {
        rig.calls.clear();
        rig.host.dragFromTo (start, c.end);
        EXPECT_EQ (! rig.calls.empty(), c.counts) << c.end.toString();
    }

    // Dragged far away and brought back: a tap where it was released.
    rig.calls.clear();
    // Sent event by event because the pointer has to turn back before the release. It goes from x
    // = 150 to 300 and ends at 153, so tab 1 is reported once.
    rig.host.move (start);
    rig.host.press (start);
    rig.host.drag (start + juce::Point<float> (150.0f, 0.0f));
    rig.host.drag (start + juce::Point<float> (3.0f, 0.0f));
    rig.host.release (start + juce::Point<float> (3.0f, 0.0f));
    EXPECT_EQ (rig.calls, (std::vector<int> { 1 }));
}
