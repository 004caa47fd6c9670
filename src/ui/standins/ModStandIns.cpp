/*
 * Lays two panels over the same area and shows one at a time, so changing page only flips
 * visibility.
 */
#include "ui/standins/ModStandIns.h"

#include "modulation/ModulationEngine.h"

namespace lumvar::ui
{
ModView::ModView (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : StandInPanel ("ModView"), sequencerPanel (std::make_unique<SequencerPanel> (state, effects, engine))
{
    addAndMakeVisible (*sequencerPanel);
    // Added hidden, to match showSequencer starting as true.
    addChildComponent (lfoPanels);
}

ModView::~ModView() = default;

void ModView::setShowSequencer (bool sequencer)
{
    showSequencer = sequencer;
    sequencerPanel->setVisible (sequencer);
    lfoPanels.setVisible (! sequencer);
}

void ModView::resized()
{
    // Both get the full area, the hidden one too, so a page switch needs no new layout.
    sequencerPanel->setBounds (getLocalBounds());
    lfoPanels.setBounds (getLocalBounds());
}
} // namespace lumvar::ui
