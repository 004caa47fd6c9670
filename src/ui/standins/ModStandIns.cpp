#include "ui/standins/ModStandIns.h"

#include "modulation/ModulationEngine.h"

namespace lumvar::ui
{
void SequencerPanel::RowStrip::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff21232c));
    g.fillRect (getLocalBounds().reduced (2, 1));
    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    g.drawText (dest, getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, true);
}

SequencerPanel::SequencerPanel (ModulationEngine& e) : StandInPanel ("SequencerPanel"), engine (e)
{
    viewport.setViewedComponent (&rowHolder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    rebuildRows();
}

SequencerPanel::~SequencerPanel() = default;

juce::StringArray SequencerPanel::rowSignature() const
{
    auto& sequencer = engine.getSequencer();
    juce::StringArray signature;
    for (int i = 0; i < sequencer.rowCount(); ++i)
        signature.add (sequencer.getRow (i).dest);
    return signature;
}

void SequencerPanel::rebuildRows()
{
    auto signature = rowSignature();
    if (signature == builtFor && rows.size() == (size_t) signature.size())
        return;
    builtFor = std::move (signature);
    rows.clear();
    for (const auto& dest : builtFor)
    {
        rows.push_back (std::make_unique<RowStrip> (dest));
        rowHolder.addAndMakeVisible (*rows.back());
    }
    layoutRows();
}

void SequencerPanel::layoutRows()
{
    const int width = juce::jmax (0, viewport.getMaximumVisibleWidth());
    rowHolder.setSize (width, rowHeight * (int) rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, (int) i * rowHeight, width, rowHeight);
}

void SequencerPanel::resized()
{
    viewport.setBounds (getLocalBounds().withTrimmedTop (20));
    layoutRows();
}

ModView::ModView (juce::AudioProcessorValueTreeState&, juce::AudioProcessorValueTreeState&, ModulationEngine& engine)
    : StandInPanel ("ModView"), sequencerPanel (std::make_unique<SequencerPanel> (engine))
{
    addAndMakeVisible (*sequencerPanel);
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
    sequencerPanel->setBounds (getLocalBounds());
    lfoPanels.setBounds (getLocalBounds());
}

ModRing::ModRing (juce::AudioProcessorValueTreeState&, ModulationEngine&, const juce::String& id) : paramId (id)
{
    setInterceptsMouseClicks (false, false);
}

ModRing::~ModRing() = default;
} // namespace lumvar::ui
