#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumvar::ui
{
/** The shared band filter of the follower or the trigger detector, with the trigger's re-arm and hold-off;
    shown in a call-out box from an envelope page. */
class FollowFilterPanel : public juce::Component
{
public:
    FollowFilterPanel (juce::AudioProcessorValueTreeState& state, bool trigger);
    ~FollowFilterPanel() override;

    void resized() override;

    const bool trigger;
    juce::Label title, note;
    juce::ToggleButton onButton { "On" };
    juce::Slider frequency, width, rearm, holdOff;

    /** Keeps only digits and points and reads the number; "k" in either case multiplies by 1000. */
    static double parseFrequency (const juce::String& text);
    static double parsePlain (const juce::String& text);
    static juce::String frequencyText (double hz);
    static juce::String widthText (double octaves);

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> frequencyAttachment, widthAttachment,
        rearmAttachment, holdOffAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowFilterPanel)
};

/** Unipolar / Bipolar / Pitch of one envelope's polarity, as one rounded bar of three segments. */
class PolaritySwitch : public juce::Component,
                       public juce::TooltipClient
{
public:
    explicit PolaritySwitch (juce::RangedAudioParameter& polarity);
    ~PolaritySwitch() override;

    std::function<void (int)> onChange;
    void setAccent (juce::Colour c);

    int getSelected() const noexcept { return selected; }
    int getHover() const noexcept { return hover; }
    /** The segment holding a point, -1 for none. */
    int segmentAt (juce::Point<float> p) const noexcept;
    juce::Rectangle<float> segmentBounds (int i) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    void changed (float value);

    juce::Colour accent { 0xff5aa9ff };
    int selected = 0;
    int hover = -1;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolaritySwitch)
};

/** A bar slider: LinearBar, a read-only value box at the left, the envelope pages' colours. */
void makeBarSlider (juce::Slider& s);
} // namespace lumvar::ui
