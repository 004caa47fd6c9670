#include "ui/shell/LumvarAudioProcessorEditor.h"

#include "processor/LumvarAudioProcessor.h"

namespace lumvar
{
LumvarAudioProcessorEditor::LumvarAudioProcessorEditor (LumvarAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (designWidth, designHeight);
}

LumvarAudioProcessorEditor::~LumvarAudioProcessorEditor() = default;

void LumvarAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff14161b));
    g.setColour (juce::Colour (0xffe6e8ee));
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawText (processor.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred);
}

void LumvarAudioProcessorEditor::resized() {}
// Defined here so the host face never includes the editor that stands above it.
juce::AudioProcessorEditor* LumvarAudioProcessor::createEditor() { return new LumvarAudioProcessorEditor (*this); }
} // namespace lumvar
