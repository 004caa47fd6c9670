#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/panel/ValueTag.h"
#include "ui/standins/Meter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
/** The master section's strip: input and output gain with meters, drive, compressor with its read-out, clean
    bass, mix, recycle and magnitude, Match (output as loud as input) and Lock (keep the master through presets).
    Every control is bound to the host-visible state tree; the panel keeps only its two smoothed read-outs. */
class MasterPanel : public juce::Component, private FrameTimer
{
public:
    explicit MasterPanel (LumvarAudioProcessor&);
    ~MasterPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
    };

    class LockButton : public juce::Button
    {
    public:
        LockButton() : juce::Button ("Lock") {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    class MatchButton : public juce::Button
    {
    public:
        MatchButton() : juce::Button ("Match") {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    // The controls, public so the editor's tests can reach them by name.
    Knob input, drive, tone, compress, below, mix, magnitude, recycle, output;
    juce::ToggleButton driveOn, compressOn, bassOn;
    juce::ComboBox driveMode, compressMode;
    juce::TextButton position, solo;
    Meter inputLeft, inputRight, outputLeft, outputRight;
    LockButton lock;
    MatchButton match;

    float shownCompressorChange() const noexcept { return compGainValue; }
    float shownLoudnessDelta() const noexcept { return loudnessDeltaValue; }
    juce::Rectangle<int> compressorReadout() const noexcept { return compGainDisplay; }
    juce::Rectangle<int> loudnessReadout() const noexcept { return loudnessDeltaDisplay; }
    const std::vector<juce::Rectangle<int>>& getDividers() const noexcept { return dividers; }

    /** A read-out as drawn: its text and its signed bar length in quarter pixels. */
    using DrawnReadout = std::pair<juce::String, int>;

    /** One timer tick, as the 33 ms timer runs it. */
    void tick() { timerCallback(); }
    /** Sets "output_gain" so that the output is as loud as the input (the Match click). */
    void matchOutput();

private:
    void timerCallback() override;
    void updateTimer();
    void setupKnob (Knob&, const juce::String& label, const char* parameterId, const juce::String& tooltip);
    void setupToggle (juce::ToggleButton&, const juce::String& text, const char* parameterId, const juce::String& tooltip);
    void setupCombo (juce::ComboBox&, const char* parameterId, const juce::String& tooltip);
    void layoutRow (int width, int height);
    bool pointerOverPanel() const;

    LumvarAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    // One bubble for all nine knobs.
    ValueTag valueTag;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::unique_ptr<juce::ParameterAttachment> positionAttachment;

    std::vector<juce::Rectangle<int>> dividers;
    juce::Rectangle<int> compGainDisplay, loudnessDeltaDisplay;
    float compGainValue = 0.0f;
    float loudnessDeltaValue = 0.0f;
    DrawnReadout compGainDrawn, loudnessDeltaDrawn;
    bool hoverOrTouch = false;
    // Nothing to poll while the strip is off screen.
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterPanel)
};

/** A centred bar of a level change against a full scale, with its value in dB beside it. */
void drawLevelDelta (juce::Graphics&, juce::Rectangle<int> area, float value, float fullScale);
} // namespace lumvar::ui
