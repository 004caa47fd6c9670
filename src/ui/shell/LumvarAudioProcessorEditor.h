#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumvar
{
class LumvarAudioProcessor;

class LumvarAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 960;
    static constexpr int designHeight = 668;

    explicit LumvarAudioProcessorEditor (LumvarAudioProcessor&);
    ~LumvarAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    LumvarAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumvarAudioProcessorEditor)
};
} // namespace lumvar
