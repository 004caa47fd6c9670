#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** A switch drawn as a pill of two halves, off on the left and on on the right; a click chooses the half it
    lands in. Right-button presses and the release after a long press are left alone, so the panel listening
    to it can open the route menu without the switch changing. Bind it with a ButtonAttachment. */
class SegmentedSwitch : public juce::Button
{
public:
    SegmentedSwitch (const juce::String& buttonText, const juce::String& offText, const juce::String& onText);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::String segments[2];
    bool clickedRight = false;
    bool inClick = false;
    int pointerX = -1;   // where the last event left the pointer; the system pointer may be elsewhere on touch

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedSwitch)
};

/** A plain toggle that, like `SegmentedSwitch`, leaves right-button presses and long presses to the panel. */
class ModulatableToggle : public juce::ToggleButton
{
public:
    explicit ModulatableToggle (const juce::String& buttonText);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatableToggle)
};
} // namespace lumvar::ui
