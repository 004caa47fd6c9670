/*
 * Builds both views of the page at once and keeps them alive, so switching only changes which is
 * visible. The sequencer panel is added last and therefore lies over the LFO panels while both are
 * visible.
 */
#include "ui/modulation/ModView.h"

#include "modulation/ModulationEngine.h"

namespace lumvar::ui
{
ModView::ModView (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    for (size_t i = 0; i < lfoPanels.size(); ++i)
    {
        lfoPanels[i] = std::make_unique<LFOPanel> (state, engine, (int) i);
        addAndMakeVisible (*lfoPanels[i]);
    }
    sequencerPanel = std::make_unique<SequencerPanel> (state, effects, engine);
    addAndMakeVisible (*sequencerPanel);
}

ModView::~ModView() = default;

// A value other than the two modes hides every panel.
void ModView::setMode (int newMode)
{
    mode = newMode;
    for (auto& panel : lfoPanels)
        panel->setVisible (mode == lfoMode);
    sequencerPanel->setVisible (mode == sequencerMode);
}

void ModView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0b0e));
}

void ModView::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 1006 by 602 each panel is 250 by 300, with columns at 0, 252, 504 and 756 and the second
    // row at 302.
    const int d = (w - 6) / 4, c = (h - 2) / 2;
    for (int k = 0; k < (int) lfoPanels.size(); ++k)
    {
        const int i = k / 4, j = k % 4;
        lfoPanels[(size_t) k]->setBounds (j * (d + 2), i * (c + 2), d, c);
    }
    sequencerPanel->setBounds (getLocalBounds());
}
} // namespace lumvar::ui
