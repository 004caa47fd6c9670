/*
 * Checks that the editor's page and its selected tab move together, whether the change comes from
 * the page number kept in the processor, from clicks on tabs and page buttons, or from a request
 * to open one sequencer row. The processor keeps the number, so a second editor on the same
 * processor opens on the page the first one left. Expected values are read back through
 * EditorInspector from the editor, the chain view, the tab bar and the panels' visibility. Pages
 * 1, 2 and 3 pair with tabs 2, 3 and 4, while tabs 0, 1 and 5 share page 0.
 */
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

TEST (EditorPages, StoredPageIsLimitedAndDecidesTheTab)
{
    struct Case
    {
        int stored, page, tab;
        bool sequencer;
    };
    // A stored number outside 0 to 3 is limited and written back to the processor: 7 becomes page
    // 3 with tab 4, and -1 becomes page 0 with tab 0. Only page 3 puts the modulation view in LFO
    // mode.
    for (const auto& c : { Case { 7, 3, 4, false }, Case { -1, 0, 0, true }, Case { 1, 1, 2, true }, Case { 2, 2, 3, true } })
    {
        SCOPED_TRACE (c.stored);
        LumvarAudioProcessor p;
        p.editorPage = c.stored;
        auto editor = openEditor (p);
        EditorInspector in { *editor };
        EXPECT_EQ (editor->getCurrentPage(), c.page);
        EXPECT_EQ (in.chainView().getPage(), c.page);
        EXPECT_EQ (editor->getCurrentTab(), c.tab);
        EXPECT_EQ (in.tabBar().getSelected(), c.tab);
        EXPECT_EQ (in.modView().getMode(), c.sequencer ? ui::ModView::sequencerMode : ui::ModView::lfoMode);
        EXPECT_EQ (p.editorPage, c.page);
        // Page 0 has no button of its own, so none of the three may be lit there.
        for (int b = 1; b <= 3; ++b)
            EXPECT_EQ (in.presetBar().pageButton (b).getToggleState(), b == c.page) << "button " << b;
    }
}

TEST (EditorPages, LastPageSurvivesClosingAndReopening)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    EXPECT_EQ (p.editorPage, 0);
    EXPECT_EQ (p.scopeView, 1);
    {
        // The inner scope destroys the inspector, the window and the editor in that order, so the
        // reopened editor can learn the page only from the processor.
        auto editor = openEditor (p);
        DesktopHost host (*editor, 960, 668);
        EditorInspector in { *editor };
        host.click (host.centreOf (in.presetBar().pageButton (2)));
        EXPECT_EQ (editor->getCurrentPage(), 2);
        EXPECT_TRUE (in.modView().isVisible());
        EXPECT_FALSE (in.slotPanel()->isVisible());
        host.click (host.centreOf (in.presetBar().pageButton (1)));
        EXPECT_EQ (editor->getCurrentPage(), 1);
        EXPECT_TRUE (in.routingView().isVisible());
        EXPECT_FALSE (in.modView().isVisible());
    }
    EXPECT_EQ (p.editorPage, 1);
    // This editor gets no window; isVisible() reads a component's own flag, so the checks below
    // still hold off screen.
    auto editor = openEditor (p);
    EditorInspector in { *editor };
    EXPECT_EQ (editor->getCurrentPage(), 1);
    EXPECT_EQ (editor->getCurrentTab(), 2);
    EXPECT_TRUE (in.routingView().isVisible());
    EXPECT_FALSE (in.slotPanel()->isVisible()) << "a panel built while another page shows stays hidden";
}

// Driven through the window, at the wide layout's scale, so the transform's mapping of clicks is covered too.
TEST (EditorPages, TabsAndPageButtonsKeepTabAndPageInLine)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    auto editor = openEditor (p);
    DesktopHost host (*editor, 1200, 668);
    EditorInspector in { *editor };
    ASSERT_TRUE (editor->isWideLayout());
    auto tap = [&] (int tab) { host.click (host.at (in.tabBar(), in.tabBar().tabBounds (tab).getCentre())); };
    auto pageButton = [&] (int page) { host.click (host.centreOf (in.presetBar().pageButton (page))); };

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int page, tab;
    };
    // The steps build on each other: each starts from the page and tab the one before it left, so
    // moving a line changes what the later ones should expect. Pressing the button of the page
    // already shown leads to page 0 and tab 0, whichever tab was selected before.
    const Step steps[] = {
        { "Env on the effect page only re-lays out", [&] { tap (1); }, 0, 1 },
        { "Master keeps the effect page", [&] { tap (5); }, 0, 5 },
        { "Routing button from Master", [&] { pageButton (1); }, 1, 2 },
        { "Routing button again returns to Effect, not Master", [&] { pageButton (1); }, 0, 0 },
        { "Sequence tab", [&] { tap (3); }, 2, 3 },
        { "LFO tab", [&] { tap (4); }, 3, 4 },
        { "Master from the LFO page goes to the effect page and keeps Master", [&] { tap (5); }, 0, 5 },
        { "Env tab", [&] { tap (1); }, 0, 1 },
        { "Sequence button", [&] { pageButton (2); }, 2, 3 },
        { "Sequence button again keeps no Env", [&] { pageButton (2); }, 0, 0 },
        { "the selected tab tapped again", [&] { tap (0); }, 0, 0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.act();
        EXPECT_EQ (editor->getCurrentPage(), s.page);
        EXPECT_EQ (in.chainView().getPage(), s.page);
        EXPECT_EQ (editor->getCurrentTab(), s.tab);
        EXPECT_EQ (in.tabBar().getSelected(), s.tab);
        EXPECT_EQ (in.masterPanel().isVisible(), s.tab == 5);
        EXPECT_EQ (in.slotPanel()->isVisible(), s.tab == 0);
        EXPECT_EQ (in.envelopeA()->isVisible(), s.tab == 1);
        EXPECT_EQ (in.routingView().isVisible(), s.tab == 2);
        // Tabs 3 and 4 share the modulation view, and the slot pager belongs to tabs 0 and 1
        // alone.
        EXPECT_EQ (in.modView().isVisible(), s.tab == 3 || s.tab == 4);
        EXPECT_EQ (in.slotPager().isVisible(), s.tab <= 1);
    }
}

TEST (EditorPages, OpenSequencerRowScrollsTheRowToTheTop)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    // Two rows for each slot make the list long enough to scroll. Slot 3's switch is the seventh
    // row added, after two each for slots 0 to 2.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        p.modulation.addSequencerRow (slotEnabledId (slot));
        p.modulation.addSequencerRow (slotMixId (slot));
    }
    auto editor = openEditor (p);
    DesktopHost host (*editor, 960, 668);
    EditorInspector in { *editor };
    auto& panel = *in.modView().sequencerPanel;
    const juce::String id = slotEnabledId (3);

    editor->openSequencerRow (id);
    EXPECT_EQ (editor->getCurrentPage(), 2);
    EXPECT_TRUE (in.modView().isVisible());
    const auto strip = std::find_if (panel.getStrips().begin(), panel.getStrips().end(), [&] (auto& r) { return r->getDestination() == id; });
    ASSERT_NE (strip, panel.getStrips().end());
    // A strip already at the top would satisfy the next check without any scrolling.
    ASSERT_GT ((*strip)->getY(), 0);
    EXPECT_EQ (panel.getViewport().getViewPositionY(), (*strip)->getY());

    // A row added a moment ago gets its strip before the search.
    p.modulation.addSequencerRow (slotGainId (8));
    editor->openSequencerRow (slotGainId (8));
    EXPECT_EQ (panel.getStrips().back()->getDestination(), slotGainId (8));
    EXPECT_EQ (panel.getViewport().getViewPositionY(),
               panel.getViewport().getViewedComponent()->getHeight() - panel.getViewport().getViewHeight())
        << "the last row scrolls as far as the view goes";

    // Going back to the effect page first makes the switch to page 2 visible for the unknown row.
    in.chainView().setPage (ui::ChainView::effectPage);
    ASSERT_EQ (editor->getCurrentPage(), 0);
    editor->openSequencerRow ("no.such.row");
    EXPECT_EQ (editor->getCurrentPage(), 2) << "an unknown row only switches to the sequence page";
}
