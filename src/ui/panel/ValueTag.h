#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvar::ui
{
/** The bubble under a knob that shows its value while the user changes it, shared by every slider of one
    panel. It lives in the window's top layer, so the panel holding the slider never clips it. Only a change
    the user makes at the slider shows it (drag, wheel, keys); automation, presets and undo stay silent. */
class ValueTag
{
public:
    ValueTag();
    ~ValueTag();

    /** Serves the slider, placing the bubble under host (the slider or a cell around it) in the colour the
        function gives at each show. Takes over the slider's onDragStart and onValueChange. */
    void attach (juce::Slider& slider, juce::Component& host, std::function<juce::Colour()> colour);

    // The bubble as last shown, for layout checks: null before the first show.
    const juce::Component* getBubble() const;
    juce::String getText() const;
    juce::Colour getTextColour() const;

private:
    struct Popup;
    struct Binding;

    void show (juce::Slider& slider, juce::Component& host, juce::Colour colour);

    std::unique_ptr<Popup> bubble;
    std::vector<std::unique_ptr<Binding>> bindings;

    JUCE_DECLARE_NON_COPYABLE (ValueTag)
};
} // namespace lumvar::ui
