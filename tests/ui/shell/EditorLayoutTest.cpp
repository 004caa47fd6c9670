/*
 * Pins down where the editor puts its parts, in pixels, for the two layouts it switches between by
 * the window's proportions. The fixture opens an editor with an effect in slot 0; tests then
 * resize it, change tab or select slots, and read bounds and visibility through the inspector.
 * Bounds are in the unscaled coordinates of the content, whose transform does the scaling. Safe
 * pointers to the slot panel tell whether a step rebuilt it.
 */
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using R = juce::Rectangle<int>;

struct EditorLayout : ::testing::Test
{
    void SetUp() override
    {
        // Set before the editor opens, so the first panel is built for an effect and a side panel
        // exists.
        setParameter (p, slotTypeId (0), (float) pid::comp);
        editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
    }

    EditorInspector parts() { return { *editor }; }

    // Declared before the editor, which must be destroyed before its processor.
    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorLayout, DesignSizeBoundsOfTheEffectPage)
{
    auto in = parts();
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 668);
    EXPECT_TRUE (editor->getContent().getTransform().isIdentity());
    // The rows stack with 2 px gaps: 0 to 30, 32 to 96, 98 to 570, then 572 to 644, with the hint
    // bar directly below down to 668. Within the page, 718 + 2 + 240 fills the width and 318 + 2 +
    // 152 the height.
    EXPECT_EQ (in.routingView().getBounds(), R (0, 98, 960, 472)) << "the page area";
    EXPECT_EQ (in.presetBar().getBounds(), R (0, 0, 960, 30));
    EXPECT_EQ (in.chainView().getBounds(), R (0, 32, 960, 64));
    EXPECT_EQ (in.masterPanel().getBounds(), R (0, 572, 960, 72));
    EXPECT_EQ (in.hintBar().getBounds(), R (0, 644, 960, 24));
    ASSERT_NE (in.sidePanel(), nullptr);
    EXPECT_EQ (in.slotPanel()->getBounds(), R (0, 98, 718, 318));
    EXPECT_EQ (in.sidePanel()->getBounds(), R (720, 98, 240, 318));
    EXPECT_EQ (in.envelopeA()->getBounds(), R (0, 418, 479, 152));
    EXPECT_EQ (in.envelopeB()->getBounds(), R (481, 418, 479, 152));
    EXPECT_EQ (in.modView().getBounds(), R (0, 98, 960, 472));

    // The casts give the list a single element type, without which it would not compile.
    for (auto* c : { in.slotPanel(), in.sidePanel(), in.envelopeA(), in.envelopeB(), (juce::Component*) &in.chainView(),
                     &in.masterPanel(), &in.hintBar() })
        EXPECT_TRUE (c->isVisible()) << c->getName();
    for (auto* c : { (juce::Component*) &in.modView(), &in.routingView(), (juce::Component*) &in.tabBar(),
                     (juce::Component*) &in.slotPager() })
        EXPECT_FALSE (c->isVisible()) << c->getName();
}

TEST_F (EditorLayout, EmptySlotGivesTheWholeTopAreaToItsPanel)
{
    // Type 0 is the empty slot. With no side panel, the slot panel takes its 240 px and the gap
    // too.
    setParameter (p, slotTypeId (1), 0.0f);
    parts().chainView().setSelectedSlot (1);
    EXPECT_EQ (parts().sidePanel(), nullptr);
    EXPECT_EQ (parts().slotPanel()->getBounds(), R (0, 98, 960, 318));
}

TEST_F (EditorLayout, ScalesAndCentresTheDesignOrLaysOutShortAndWide)
{
    struct Case
    {
        int w, h;
        bool wide;
        int contentW, contentH;
        float scale, dx, dy;
    };
    // Wide means a width above 1.75 times the height. Otherwise the 960 x 668 design is scaled by
    // the smaller ratio and centred: 1600 x 1113 gives 1.6667 and 1.6662, so the height decides
    // and about 0.24 px is left on each side. Wide content is 380 high and as wide as the scale
    // allows: 1200 / (668 / 380) = 682.6, so 683.
    const Case cases[] = {
        { 960, 668, false, 960, 668, 1.0f, 0.0f, 0.0f },
        { 1169, 668, false, 960, 668, 1.0f, 104.5f, 0.0f },   // 1169 is not above 1.75 x 668
        { 1200, 668, true, 683, 380, 668.0f / 380.0f, 0.0f, 0.0f },
        { 1600, 1113, false, 960, 668, 1113.0f / 668.0f, (1600.0f - 960.0f * 1113.0f / 668.0f) / 2.0f, 0.0f },
        { 720, 501, false, 960, 668, 0.75f, 0.0f, (501.0f - 668.0f * 0.75f) / 2.0f },
        { 1520, 760, true, 760, 380, 2.0f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        editor->setSize (c.w, c.h);
        const auto& content = editor->getContent();
        const auto t = content.getTransform();
        EXPECT_EQ (editor->isWideLayout(), c.wide);
        EXPECT_EQ (content.getBounds(), R (0, 0, c.contentW, c.contentH));
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-5f);
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-5f);
        // mat02 and mat12 are the shift in window pixels, applied after scaling.
        EXPECT_NEAR (t.mat02, c.dx, 1.0e-3f);
        EXPECT_NEAR (t.mat12, c.dy, 1.0e-3f);
        EXPECT_EQ (parts().chainView().isVisible(), ! c.wide);
        EXPECT_EQ (parts().tabBar().isVisible(), c.wide);
        EXPECT_EQ (parts().slotPager().isVisible(), c.wide);
    }
}

TEST_F (EditorLayout, WideLayoutPlacesEachTabInTheTabArea)
{
    editor->setSize (1200, 668);
    auto in = parts();
    ASSERT_TRUE (editor->isWideLayout());
    EXPECT_EQ (editor->getCurrentTab(), 0);
    EXPECT_EQ (in.presetBar().getBounds(), R (0, 0, 683, 34));
    EXPECT_EQ (in.tabBar().getBounds(), R (0, 340, 683, 40));
    EXPECT_EQ (in.hintBar().getBounds(), R (0, 308, 683, 30));
    // The pager takes y 36 to 76, so pages that show it start at 78; pages without it start at 36.
    // Both kinds end by 306, above the hint bar.
    EXPECT_EQ (in.slotPager().getBounds(), R (0, 36, 683, 40));
    EXPECT_EQ (in.sidePanel()->getBounds(), R (483, 78, 200, 228));
    EXPECT_EQ (in.slotPanel()->getBounds(), R (0, 78, 481, 228));
    EXPECT_FALSE (in.masterPanel().isVisible());

    editor->setTab (1);
    // 683 less the 2 px gap is odd, so the second envelope gets the extra pixel.
    EXPECT_EQ (in.envelopeA()->getBounds(), R (0, 78, 340, 228));
    EXPECT_EQ (in.envelopeB()->getBounds(), R (342, 78, 341, 228));
    EXPECT_TRUE (in.envelopeA()->isVisible());
    EXPECT_FALSE (in.slotPanel()->isVisible());

    editor->setTab (2);
    EXPECT_EQ (in.routingView().getBounds(), R (0, 36, 683, 270));
    EXPECT_TRUE (in.routingView().isVisible());
    EXPECT_FALSE (in.slotPager().isVisible());

    editor->setTab (4);
    EXPECT_EQ (in.modView().getBounds(), R (0, 36, 683, 270));
    EXPECT_TRUE (in.modView().isVisible());
    EXPECT_EQ (in.modView().getMode(), ui::ModView::lfoMode);

    editor->setTab (5);
    EXPECT_EQ (in.masterPanel().getBounds(), R (0, 36, 683, 150));
    EXPECT_TRUE (in.masterPanel().isVisible());
    EXPECT_FALSE (in.modView().isVisible());
}

TEST_F (EditorLayout, FlippingTheLayoutRebuildsOnlyPanelsWithAWideTable)
{
    struct Case
    {
        int type;
        bool rebuilds;
    };
    for (const auto& c : { Case { pid::eq, true }, Case { pid::comp, false }, Case { pid::echochamber, true } })
    {
        SCOPED_TRACE (effectDisplayName (c.type));
        setParameter (p, slotTypeId (0), (float) c.type);
        // Brings the panel in line with the new type before the watch starts, or that rebuild
        // would be taken for one caused by the flip.
        parts().chainView().onSlotTypeChanged (0);
        auto panel = parts().watchSlotPanel();
        editor->setSize (1200, 668);
        EXPECT_EQ (panel == nullptr, c.rebuilds);
        // A watch that has gone null stays null, so each step needs a new one.
        panel = parts().watchSlotPanel();
        editor->setSize (960, 668);
        EXPECT_EQ (panel == nullptr, c.rebuilds);
        panel = parts().watchSlotPanel();
        // 900 / 626 is about 1.44, well below 1.75, so the layout stays the same and only the
        // scale changes.
        editor->setSize (900, 626);
        EXPECT_NE (panel, nullptr) << "a resize within one layout rebuilds nothing";
    }
}

TEST_F (EditorLayout, SelectingASlotRebuildsOnceAndMovesThePager)
{
    auto in = parts();
    auto first = in.watchSlotPanel();
    // Slot 0 is already selected, so the panel must survive.
    in.chainView().setSelectedSlot (0);
    EXPECT_NE (first, nullptr);
    in.chainView().setSelectedSlot (4);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (editor->getSelectedSlot(), 4);
    EXPECT_EQ (in.slotPager().getSlot(), 4);
    // The other direction: a choice made in the pager must reach both the editor and the chain.
    in.slotPager().select (6);
    EXPECT_EQ (editor->getSelectedSlot(), 6);
    EXPECT_EQ (in.chainView().getSelectedSlot(), 6);
}

// The bands beside the scaled design are the window's own background, not left-over pixels.
TEST_F (EditorLayout, SideBandsShowTheWindowBackground)
{
    LUMVARA_REQUIRE_DISPLAY();
    DesktopHost host (*editor, 1169, 668);
    pumpMessages (100);
    const auto shot = host.screenshot ("editor-1169x668");
    const juce::Colour band (LumvarAudioProcessorEditor::backgroundColour);
    // The bands are (1169 - 960) / 2 = 104.5 px wide, so the content runs from 104.5 to 1064.5.
    // The samples at 103 and 1066 come close to it but avoid the half-covered columns.
    for (const int x : { 2, 50, 103, 1066, 1120, 1166 })
        EXPECT_EQ (shot.getPixelAt (x, 300).getARGB(), band.getARGB()) << "x " << x;
    // Without this, a screenshot showing nothing but background would pass.
    EXPECT_NE (shot.getPixelAt (300, 300).getARGB(), band.getARGB()) << "the content covers the middle";
}
