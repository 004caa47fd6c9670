#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
/** The hints of the mix-law boxes' three items, in item order. */
juce::StringArray mixLawHints();

/** The settings call-out's content: the low-latency switch and the two mix-law choices. */
class SettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    static constexpr int panelWidth = 300;
    static constexpr int panelHeight = 236;

    explicit SettingsPanel (LumvarAudioProcessor&);
    ~SettingsPanel() override;

    void resized() override;

    /** Lets go of the processor ahead of its own destruction, for a panel that may outlive it. */
    void detachFromProcessor();

    juce::ToggleButton& getLowLatencySwitch() noexcept { return lowLatencySwitch; }
    juce::ComboBox& getMixLawBox() noexcept { return mixLawBox; }
    juce::ComboBox& getMasterBox() noexcept { return masterBox; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    LumvarAudioProcessor* processor;
    juce::Label title, latencyNote, mixLawLabel, mixLawNote, masterLabel;
    juce::ToggleButton lowLatencySwitch { "Low Latency" };
    juce::ComboBox mixLawBox, masterBox;
    std::unique_ptr<ComboBoxAttachment> mixLawAttachment, masterAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace lumvar::ui
