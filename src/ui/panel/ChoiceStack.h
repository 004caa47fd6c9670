#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace lumvar::ui
{
/** A choice parameter as a small grid of pictured buttons, one per choice. A release on a cell other than
    the selected one picks it as one undo step; the press, a drag or a right click pick nothing. */
class ChoiceStack : public juce::Component,
                    public juce::TooltipClient,
                    public FrameTimer
{
public:
    using Picture = std::function<void (juce::Graphics&, juce::Rectangle<float>, int, juce::Colour, float)>;

    ChoiceStack (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager, Picture picture,
                 juce::StringArray names, std::atomic<float>* liveValue);
    ~ChoiceStack() override;

    /** The height an owner gives a stack of count choices. */
    static int preferredHeight (int count);

    juce::Rectangle<float> cellBounds (int i) const;
    int cellAt (juce::Point<float> p) const;
    int getCount() const noexcept { return count; }
    int getCurrent() const noexcept { return current; }

    juce::String getTooltip() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;

    static constexpr int gap = 4;
    static constexpr int cellWidth = 32;
    static constexpr int cellHeight = 20;

private:
    void updateTimer();
    int columns() const;
    int rows() const;

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    juce::ParameterAttachment attachment;
    Picture picture;
    juce::StringArray names;
    std::atomic<float>* liveValue;
    float lastLiveValue = -1.0f;
    int count;
    int current = 0;
    int hovered = -1;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceStack)
};
} // namespace lumvar::ui
