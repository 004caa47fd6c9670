#pragma once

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
/** The sequencer page: one strip per row, scrolled in a viewport. */
class SequencerPanel : public StandInPanel
{
public:
    explicit SequencerPanel (ModulationEngine&);
    ~SequencerPanel() override;

    /** One row's strip; its y is its position in the scrolled content. */
    struct RowStrip : juce::Component
    {
        explicit RowStrip (const juce::String& destination) : dest (destination) {}
        void paint (juce::Graphics&) override;
        juce::String dest;
    };

    static constexpr int rowHeight = 56;

    /** Rebuilds the strips when the sequencer's rows changed; nothing otherwise. */
    void rebuildRows();
    void resized() override;

    std::vector<std::unique_ptr<RowStrip>> rows;
    juce::Viewport viewport;

private:
    juce::StringArray rowSignature() const;
    void layoutRows();

    ModulationEngine& engine;
    juce::Component rowHolder;
    juce::StringArray builtFor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerPanel)
};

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

/** The live modulated value of one parameter, drawn over its knob. */
class ModRing : public juce::Component
{
public:
    ModRing (juce::AudioProcessorValueTreeState& tree, ModulationEngine&, const juce::String& paramId);
    ~ModRing() override;

    juce::Colour colour { 0xff5aa9ff };

private:
    juce::String paramId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRing)
};
} // namespace lumvar::ui
