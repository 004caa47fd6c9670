#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/touch/LongPress.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** A modulation source: kind 0 LFO, 1 Env, 2 Seq, 3 slot envelope (index 2 * slot + envelope). */
struct SourceRef
{
    int kind = 0;
    int index = 0;
};
} // namespace lumvar

namespace lumvar::ui
{
/** The column of small badges beside a knob naming what moves its parameter: LFO and slot-envelope routes,
    sequencer rows and the effect's own modulation. Dragging a badge sets its amount, clicking a sequencer
    badge opens its row, right-clicking the internal one chooses its source. Polls the engine ten times a
    second and repaints only on change. */
class ModBadges : public juce::Component,
                  public touch::LongPressTarget,
                  public juce::TooltipClient,
                  private FrameTimer
{
public:
    struct Badge
    {
        int kind = 0;           // the route source kinds; for 2 the index is the sequencer row
        int index = 0;
        float amount = 0.0f;
        bool muted = false;
        bool own = false;       // the effect's internal modulation
        int routeIndex = -1;    // the route shown, so duplicates each edit their own

        bool operator== (const Badge&) const = default;
    };

    /** The scale shown while a badge is dragged. */
    class AmountSlider : public juce::Component
    {
    public:
        AmountSlider();
        void setValue (float v);
        float getValue() const noexcept { return value; }
        void paint (juce::Graphics& g) override;

        std::function<juce::String (float)> amountText;

    private:
        float value = 0.0f;
    };

    ModBadges (ModulationEngine& engine, juce::String parameterId);
    ~ModBadges() override;

    /** For knobs whose effect modulates itself: its depth, its current source, how an amount reads, and the
        parameter choosing the source (may be null). */
    void setInternalModulation (juce::RangedAudioParameter* depth, std::function<SourceRef()> source,
                                std::function<juce::String (float)> text, juce::AudioParameterChoice* choice);
    /** Where each drag and source choice records its named undo step; none records nothing. */
    void setUndoManager (juce::UndoManager* undo) noexcept { undoManager = undo; }

    /** A 19 px column left of the knob's centre, centred on the knob without its text box. */
    void placeBeside (const juce::Slider& knob);
    void showSourceMenu();
    void refresh();

    const std::vector<Badge>& getBadges() const noexcept { return badges; }
    int badgeAt (juce::Point<int> p) const;
    juce::Rectangle<int> badgeBounds (int i) const;
    /** The popup of the running drag, null between drags. */
    const AmountSlider* getAmountPopup() const noexcept { return popup.get(); }

    juce::String formatInternalAmount (float x) const;
    /** A signed whole percentage: "+20%", "−25%" (minus sign), "0%". */
    static juce::String percentText (float x);

    juce::String getTooltip() override;
    bool hitTest (int x, int y) override;
    juce::MouseCursor getMouseCursor() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

private:
    void timerCallback() override;
    void updateTimer();
    float depthScale() const;
    int findBadgeRoute() const;
    void endDrag();
    juce::Colour badgeColour (const Badge& b) const;
    juce::String badgeLabel (const Badge& b) const;
    juce::String sourceName (const Badge& b) const;
    juce::Component* popupHost() const;

    ModulationEngine& engine;
    juce::String parameterId;
    int slot;
    std::vector<Badge> badges;
    int pressedSeqRow = -1;
    int hoveredBadge = -1;
    bool dragging = false;
    int dragKind = 0, dragIndex = 0;
    int dragRouteIndex = -1;
    float dragStartAmount = 0.0f;
    float dragAmount = 0.0f;        // what the drag last wrote, to find its route again
    std::unique_ptr<AmountSlider> popup;
    bool dragOfInternal = false;
    juce::RangedAudioParameter* depthParameter = nullptr;
    std::function<SourceRef()> sourceOf;
    std::function<juce::String (float)> amountText;
    juce::AudioParameterChoice* sourceChoice = nullptr;
    juce::UndoManager* undoManager = nullptr;

    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModBadges)
};
} // namespace lumvar::ui
