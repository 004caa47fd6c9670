/*
 * Builds crossover panels on a real processor's parameters and checks their rows, layout, value
 * box and modulation menu. A panel is given the first slot of a split and a crossover count, and
 * each row's slider shows the parameter of that slot and row index. Parameters are set through the
 * fixture before a panel is built, so its sliders must pick up existing values.
 */
#include "RoutingFixture.h"
#include "support/GuiRig.h"
#include "ui/look/LookAndFeel.h"
#include "ui/routing/CrossoverPanel.h"

using namespace lumvar;
using namespace lumvar::test;

TEST (CrossoverPanel, RowsFollowTheNumberOfCrossovers)
{
    struct Case
    {
        // The slot whose crossover parameters the panel shows, and how many of them.
        int first, count;
        juce::StringArray labels;
        int height;
    };
    // Height is 30 per row plus a margin of 8 above and below: 46 for one row, 76 for two.
    const Case cases[] { { 4, 1, { "Crossover" }, 46 }, { 2, 2, { "Low / mid", "Mid / high" }, 76 } };
    RoutingFixture f;
    // Changes only the second crossover of slot 2, so the check after the rows would catch a
    // second row bound to the first one's parameter.
    f.set (splitCrossoverId (2, 1), 4000.0f);
    for (const auto& c : cases)
    {
        ui::CrossoverPanel panel (f.state(), f.processor.modulation, c.first, c.count);
        EXPECT_EQ (panel.getWidth(), 320);
        EXPECT_EQ (panel.getHeight(), c.height);
        ASSERT_EQ (panel.numRows(), c.count);
        for (int m = 0; m < c.count; ++m)
        {
            auto& row = panel.row (m);
            EXPECT_EQ (row.parameterId, splitCrossoverId (c.first, m));
            EXPECT_EQ (row.slider.getComponentID(), row.parameterId);
            EXPECT_EQ (row.label.getText(), c.labels[m]);
            EXPECT_EQ (row.slider.getTooltip(), "Crossover: frequency separating adjacent branches");
            EXPECT_EQ (row.slider.getTextBoxWidth(), 70);
            EXPECT_EQ (row.slider.getTextBoxHeight(), 20);
            EXPECT_EQ (row.slider.getValue(), f.value (row.parameterId));
            EXPECT_TRUE (row.slider.getTextFromValue (row.slider.getValue()).endsWith (" Hz"));
            // 1,000 Hz sits at the middle of the travel.
            EXPECT_NEAR (row.slider.valueToProportionOfLength (1000.0), 0.5, 1.0e-3);
            EXPECT_EQ (row.label.getBounds(), juce::Rectangle<int> (8, 8 + 30 * m, 80, 30));
            // The slider starts where the label ends (8 + 80) and stops at 312, which leaves the
            // margin of 8 in a width of 320.
            EXPECT_EQ (row.slider.getBounds(), juce::Rectangle<int> (88, 8 + 30 * m, 224, 30));
        }
        if (c.count == 2)
            EXPECT_EQ (panel.row (1).slider.getValue(), 4000.0);
    }
}

// A width of 10 is less than the two margins of 8, so the widths must stop at zero and not go
// negative.
TEST (CrossoverPanel, ANarrowPanelLaysOutEmptyRows)
{
    RoutingFixture f;
    ui::CrossoverPanel panel (f.state(), f.processor.modulation, 0, 2);
    panel.setSize (10, 20);
    for (int m = 0; m < 2; ++m)
    {
        EXPECT_EQ (panel.row (m).label.getWidth(), 0);
        EXPECT_EQ (panel.row (m).slider.getWidth(), 0);
    }
}

TEST (CrossoverPanel, TheValueBoxStaysEditableUnderTheEditorsLook)
{
    RoutingFixture f;
    ui::LookAndFeel look;
    ui::CrossoverPanel panel (f.state(), f.processor.modulation, 0, 1);
    panel.setLookAndFeel (&look);
    auto& slider = panel.row (0).slider;
    EXPECT_TRUE ((bool) slider.getProperties()[ui::CrossoverPanel::editableProperty]);
    EXPECT_TRUE (slider.isTextBoxEditable());
    // The slider's value box is a Label among its children. It is looked up after the look is set,
    // because a slider rebuilds its box when the look changes.
    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isEditable());
    panel.setLookAndFeel (nullptr);
}

TEST (CrossoverPanel, OnlyASliderOffersTheModulationMenu)
{
    LUMVARA_REQUIRE_DISPLAY();
    RoutingFixture f;
    ui::CrossoverPanel panel (f.state(), f.processor.modulation, 0, 1);
    DesktopHost host (panel, 320, 46);
    host.setWantsKeyboardFocus (true);
    host.grabKeyboardFocus();
    pumpMessages (20);
    // The label is tried first, while no menu has been opened. This wait always runs its full time
    // when it passes, so it is kept shorter than the default.
    host.rightClick (host.centreOf (panel.row (0).label));
    EXPECT_FALSE (menuOpens (150));
    host.rightClick (host.centreOf (panel.row (0).slider));
    EXPECT_TRUE (menuOpens());
}
