#pragma once

#include "ui/look/FrameDriver.h"
#include "modulation/ModulationEngine.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/panel/RouteMenu.h"
#include "ui/routing/RoutingModel.h"
#include "ui/touch/LongPress.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::ui
{
class ChainView;

/** What lies under a point of the routing page. */
struct RoutingHit
{
    enum Kind
    {
        nothing = 0,
        slotNode = 1,   // index: slot
        mainLine = 2,   // index: left slot of a main-line stretch
        branchLine = 3, // index: left slot of a stretch inside a split
        fanOut = 4,     // index: split
        fanIn = 5,      // index: split
        levelKnob = 6   // index: split, sub: branch 1..3
    };

    int kind = nothing;
    int index = -1;
    int sub = -1;

    bool operator== (const RoutingHit& o) const noexcept { return kind == o.kind && index == o.index && sub == o.sub; }
    bool operator!= (const RoutingHit& o) const noexcept { return ! (*this == o); }
};

/** The routing page: the nine slots on a signal line, splits as parallel branches with a level knob each.
    Everything shown comes from the routing parameters and every change is a parameter edit (RoutingModel).
    Slot columns follow the chain strip's tile layout applied to this view's own width, so they stay right
    when the strip is hidden or laid out elsewhere. */
class RoutingView : public juce::Component,
                    public touch::LongPressTarget,
                    public juce::TooltipClient,
                    private FrameTimer
{
public:
    RoutingView (juce::AudioProcessorValueTreeState& state, ModulationEngine& engine, juce::UndoManager& undo,
                 ChainView& chainView);
    ~RoutingView() override;

    std::function<void (int slot)> onSlotDoubleClicked;
    std::function<void (int dragged, int dropTarget)> onSwapSlots;

    bool syncFromParameters();
    const RoutingModel& model() const noexcept { return routing; }

    // Edits; each is one undo step and resynchronises the page.
    void splitAfter (int slot);
    void moveToNewBranch (int slot);
    void joinAfter (int slot);
    void joinSplit (int group);
    void moveToBranch (int slot, int branch);
    void setSplitMode (int group, int mode);
    void setBranchLevel (int group, int branch, float dB);

    // Geometry, in this view's coordinates.
    float slotX (int slot) const noexcept;
    float pitch() const noexcept { return slotX (1) - slotX (0); }
    float getRowTop() const noexcept { return rowTop; }
    float getLaneSpacing() const noexcept { return laneSpacing; }
    float laneY (int branch) const noexcept;
    float splitStartX (int first) const noexcept;
    float splitEndX (int last) const noexcept;
    float tailGap (int slot) const noexcept;
    float fanOutLength (int first) const noexcept;
    float branchY (int first, int last, int branch, float x) const noexcept;
    juce::Point<float> nodeCentre (int slot) const noexcept;
    juce::Rectangle<float> levelKnobBounds (int group, int branch) const noexcept;

    RoutingHit routingHitAt (juce::Point<float> p) const;
    RoutingHit hover() const noexcept { return hovered; }
    juce::String tooltipAt (juce::Point<float> p) const;
    juce::String getTooltip() override;

    /** The split menu as it would open for a split and branch (-1: none); the level's modulation items are
        described in listed. */
    juce::PopupMenu buildSplitMenu (int group, int branch, RouteMenuListing* listed = nullptr);
    void showSplitMenu (int group, int branch);
    /** Acts on a split menu's result for the split that began at the slot when the menu opened; nothing when
        no split starts there any more. */
    void applySplitMenuResult (int firstSlot, const juce::String& levelId, int result,
                               const RouteMenuListing& listed = {});
    void openCrossoverPanel (int group);

    bool isPolling() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

private:
    void timerCallback() override;
    void updateTimer();
    void apply (const RoutingEdit& edit);
    void setHover (RoutingHit hit);
    void refreshHover (juce::Point<float> p);
    void endLevelDrag();
    void clearSlotDrag();
    bool branchWithinReach (int group, float x, float y) const;
    juce::String levelIdOf (int group, int branch) const;

    juce::Path branchPath (int first, int last, int branch, float from, float to) const;
    void paintHeader (juce::Graphics& g);
    void paintMainLine (juce::Graphics& g);
    void paintHover (juce::Graphics& g);
    void paintKnob (juce::Graphics& g, int group, int branch);
    void paintDrag (juce::Graphics& g);
    void paintNode (juce::Graphics& g, int slot, juce::Point<float> centre);
    void paintPreviewBranch (juce::Graphics& g, int first, int last, int branch, float alpha);

    juce::AudioProcessorValueTreeState& state;
    ModulationEngine& engine;
    juce::UndoManager& undoManager;
    ChainView& chain;
    RoutingModel routing;

    float rowTop = 60.0f;
    float laneSpacing = 90.0f;
    RoutingHit hovered;
    RoutingHit pressedLine;   // a line click waits for its release, so a long press can open the menu instead

    struct SlotDrag
    {
        int slot = -1;
        int targetBranch = 1;
        int dropSlot = -1;
        juce::Point<float> position;
        juce::Point<float> downPosition;
        bool begun = false;
    } drag;

    struct LevelDrag
    {
        int group = -1;
        int branch = -1;
        float startLevel = 0.0f;
        float downY = 0.0f;
    } levelDrag;

    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutingView)
};
} // namespace lumvar::ui
