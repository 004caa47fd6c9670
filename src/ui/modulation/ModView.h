#pragma once

#include "ui/modulation/LFOPanel.h"
#include "ui/sequencer/SequencerPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The modulation page: the eight LFO panels in two rows of four, or the sequencer panel over the whole page. */
class ModView : public juce::Component
{
public:
    static constexpr int lfoMode = 0;
    static constexpr int sequencerMode = 1;

    ModView (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects, ModulationEngine&);
    ~ModView() override;

    /** Shows the LFO panels (0) or the sequencer panel (1). Until the first call, both are shown. */
    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    void paint (juce::Graphics&) override;
    void resized() override;

    std::array<std::unique_ptr<LFOPanel>, 8> lfoPanels;
    std::unique_ptr<SequencerPanel> sequencerPanel;

private:
    int mode = sequencerMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModView)
};
} // namespace lumvar::ui
