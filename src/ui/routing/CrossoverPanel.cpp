/*
 * Builds a small panel of one or two frequency sliders, each bound to a crossover parameter looked
 * up by the split's first slot. The constructor makes the rows, resized stacks them, and
 * mouseDown, which receives the sliders' presses as well as the panel's own, opens the modulation
 * menu of the slider that was hit. The destructor takes the panel off the sliders' listener lists
 * before the rows go away.
 */
#include "ui/routing/CrossoverPanel.h"

#include "core/RoutingIds.h"
#include "ui/panel/RouteMenu.h"

namespace lumvar::ui
{
CrossoverPanel::CrossoverPanel (juce::AudioProcessorValueTreeState& state, ModulationEngine& e, int firstSlot,
                                int crossovers)
    : engine (e), undo (state.undoManager)
{
    const int count = juce::jlimit (1, 2, crossovers);
    for (int m = 0; m < count; ++m)
    {
        auto row = std::make_unique<CrossoverRow>();
        row->parameterId = splitCrossoverId (firstSlot, m);
        row->label.setText (count == 1 ? "Crossover" : m == 0 ? "Low / mid" : "Mid / high", juce::dontSendNotification);
        row->label.setColour (juce::Label::textColourId, juce::Colour (0xffe0e2ea));

        auto& slider = row->slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.getProperties().set (editableProperty, true);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 20);
        slider.setTextValueSuffix (" Hz");
        slider.setTooltip ("Crossover: frequency separating adjacent branches");
        slider.setComponentID (row->parameterId);
        // With false, only presses on the slider itself are passed on, not those on child
        // components such as its value box.
        slider.addMouseListener (this, false);
        row->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, row->parameterId,
                                                                                                  slider);
        addAndMakeVisible (row->label);
        addAndMakeVisible (slider);
        rows.push_back (std::move (row));
    }
    // Two 8 pixel margins plus 30 per row: 46 high for one crossover, 76 for two. Sizing triggers
    // resized, so rows must be filled by then.
    setSize (320, count * 30 + 16);
}

CrossoverPanel::~CrossoverPanel()
{
    for (auto& row : rows)
        row->slider.removeMouseListener (this);
}

void CrossoverPanel::resized()
{
    // The margins shrink with the panel, so a size under 16 leaves an empty area and not a
    // negative one.
    auto area = getLocalBounds().reduced (juce::jmin (8, getWidth() / 2), juce::jmin (8, getHeight() / 2));
    for (auto& row : rows)
    {
        auto strip = area.removeFromTop (30);
        row->label.setBounds (strip.removeFromLeft (juce::jmin (80, strip.getWidth())));
        row->slider.setBounds (strip);
    }
}

void CrossoverPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;
    for (auto& row : rows)
    {
        if (e.eventComponent != &row->slider)
            continue;
        juce::PopupMenu menu;
        auto listed = fillRouteMenu (menu, engine, row->parameterId, false);
        // The call-out box may close before the result arrives; the engine outlives it and the rest is copied.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&row->slider),
                            [&modulation = engine, id = row->parameterId, listed = std::move (listed),
                             um = undo] (int result) { applyRouteMenuResult (result, modulation, id, listed, um); });
        return;
    }
}
} // namespace lumvar::ui
