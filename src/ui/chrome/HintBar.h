#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/look/GlyphButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
/** One line of text that rests, scrolls left until its end shows, rests again and starts over when it is
    wider than the component. A bold head (up to the first ": ", " (" or ". ") names what the rest explains. */
class HintText : public juce::Component, private FrameTimer
{
public:
    HintText();
    ~HintText() override;

    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }
    const juce::TextLayout& getLayout() const noexcept { return layout; }
    bool isScrolling() const { return isTimerRunning(); }

    /** Where the text is drawn from, ms after scrolling started, for a text `overflow` pixels too wide. */
    static float scrollOffset (float overflow, double msSinceStart);
    /** One rest, scroll and rest cycle for a text `overflow` pixels too wide. */
    static double scrollPeriod (float overflow);
    /** The index where the bold head ends, or -1 when the text has none. */
    static int headLength (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void restartScrolling();
    bool overflows() const;

    juce::String text;
    juce::TextLayout layout;
    double scrollStart = 0.0;
    ShowingWatcher showing { *this, [this] { restartScrolling(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HintText)
};

/** The editor's bottom strip: the hint of whatever the pointer or finger is on, Undo and Redo, up to four
    snapshots of the whole state to compare settings, and the global Bypass switch. */
class HintBar : public juce::Component, public juce::TooltipClient, private FrameTimer
{
public:
    explicit HintBar (LumvarAudioProcessor&);
    ~HintBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

    /** Cell codes of the snapshot strip. */
    enum : int
    {
        noCell = -1,
        addCell = -2,
        deleteBadge = -3
    };
    int snapshotAt (juce::Point<int> p) const;
    juce::Rectangle<int> snapshotCellBounds (int cell) const;
    juce::Rectangle<int> getSnapshotArea() const noexcept { return snapshotArea; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }
    /** The letter snapshot i shows: that of the snapshot it is an unchanged copy of, else its own. */
    juce::String letterOf (int snapshot) const;

    /** The hint of the highlighted item of an open popup menu of root's window; empty when none is open. */
    static juce::String menuHintUnderMouse (juce::Component* root);

private:
    /** Hears every pointer event of the bar's window, its nested components included. */
    struct TouchListener : juce::MouseListener
    {
        explicit TouchListener (HintBar& b) : bar (b) {}
        void mouseMove (const juce::MouseEvent& e) override { bar.pointerEvent (e); }
        void mouseDown (const juce::MouseEvent& e) override { bar.pointerEvent (e); }
        void mouseDrag (const juce::MouseEvent& e) override { bar.pointerEvent (e); }
        void mouseEnter (const juce::MouseEvent& e) override { bar.notePointer (e); }
        void mouseExit (const juce::MouseEvent& e) override { bar.pointerLeft (e); }
        HintBar& bar;
    };

    void timerCallback() override;
    void updateTimer();
    static constexpr int ticksPerShowingCheck = 5;
    int ticksSinceShowingCheck = 0;
    void pointerEvent (const juce::MouseEvent&);
    void notePointer (const juce::MouseEvent&);
    void pointerLeft (const juce::MouseEvent&);
    void listenToWindow();
    void parentHierarchyChanged() override;
    void tooltipUnderMouse();
    bool hasPureCopy() const;
    int snapshotCount() const;
    int currentSnapshot() const;
    void afterSnapshotEdit();

    TouchListener touchListener { *this };
    // The window the touch listener is on. A listener on the window, unlike one on the whole desktop, costs
    // nothing while the pointer rests: the toolkit polls the pointer's position for desktop listeners.
    juce::Component::SafePointer<juce::Component> listenedWindow;
    // Where the main mouse last was in the window, on the screen; none once it left. Asking the display
    // server instead is a round trip at every tick.
    std::optional<juce::Point<float>> mouseOnScreen;
    LumvarAudioProcessor& processor;
    GlyphButton undoButton { "Undo", GlyphButton::undo };
    GlyphButton redoButton { "Redo", GlyphButton::redo };
    juce::TextButton bypassButton { "Bypass" };
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    juce::Rectangle<int> textArea, snapshotArea;
    HintText hintText;
    juce::Component::SafePointer<juce::Component> touchedComponent;
    bool touchMode = false;
    int hoverCell = noCell;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HintBar)
};
} // namespace lumvar::ui
