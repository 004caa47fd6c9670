#pragma once

#include "ui/sequencer/SequencerPanel.h"
#include "ui/standins/StandInPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The sequencer page and the LFO panels; one of the two is shown. */
class ModView : public StandInPanel
{
public:
    ModView (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects, ModulationEngine&);
    ~ModView() override;

    /** True shows the sequencer, false the LFO panels. */
    bool showSequencer = true;
    /** Stores the page switch and shows the matching panels. */
    void setShowSequencer (bool sequencer);

    void resized() override;

    std::unique_ptr<SequencerPanel> sequencerPanel;
    StandInPanel lfoPanels { "LFOPanel" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModView)
};
} // namespace lumvar::ui
