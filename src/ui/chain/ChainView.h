#pragma once

#include "ui/look/FrameDriver.h"
#include "core/EffectTypes.h"
#include "ui/look/RestingFrames.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/touch/LongPress.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The chain strip: one tile per slot with its name, live picture, on/off LED and split bars. The place to
    select a slot, open the picker, switch a slot, reach its gate row and drag slots onto each other. It also
    remembers which editor page is showing, since the selected tile is highlighted only on the effect page. */
class ChainView : public juce::Component,
                  public touch::LongPressTarget,
                  public juce::TooltipClient,
                  private FrameTimer
{
public:
    enum Page : int
    {
        effectPage = 0,
        routingPage = 1,
        sequencePage = 2,
        lfoPage = 3
    };

    ChainView (juce::AudioProcessorValueTreeState& state, ModulationEngine&);
    ~ChainView() override;

    std::function<void (int slot)> onSlotSelected;
    std::function<void (Page)> onPageChanged;
    std::function<void (int slot)> onSlotTypeChanged;
    std::function<void (int from, int to)> onSwapSlots;
    std::function<void (int slot)> onOpenPicker;
    std::function<int (int slot)> filterVariantOf;
    std::function<std::unique_ptr<AnimatedIcon> (int slot, pid::EffectType type)> iconMaker;
    std::function<void (int slot)> onOpenGateRow;
    /** A stamp that changes whenever audio or a parameter moves. Given one, the pictures stop ticking once they
        have shown nothing moving for a while and the stamp stands still, and go on at the first frame it moves. */
    void setActivityStamp (std::function<std::uint64_t()> stamp) { frames.stamp = std::move (stamp); }

    /** The pictures rest: nothing moved and nothing arrived that could move them. */
    bool picturesResting() const noexcept { return frames.resting(); }

    /** Selects a slot (limited to 0..8); calls onSlotSelected only when the selection changes. */
    void setSelectedSlot (int slot);
    int getSelectedSlot() const noexcept { return selectedSlot; }

    /** Shows a page; calls onPageChanged only when the page changes. */
    void setPage (Page);
    Page getPage() const noexcept { return page; }

    /** The slot's effect type as the strip last read it, 0 to 87. */
    int getSlotType (int slot) const;
    /** The slot's "type" value truncated and limited to 0..87; 0 when the parameter is missing. */
    int readSlotType (int slot) const;
    /** The slot's "route.N.branch" rounded and limited to 0..3; 0 when missing. */
    int readBranch (int slot) const;
    /** The slot's gate row exists, plays in the playing scene and would actually switch the slot. */
    bool hasActiveGateRow (int slot) const;
    /** Sets the slot's type as one host-notified gesture. */
    void writeSlotType (int slot, int type);

    juce::Rectangle<int> slotBounds (int slot) const;
    juce::Rectangle<int> ledBounds (int slot) const;
    /** Branch bars of the slot's split: 0 outside a split, else 2 or 3. */
    int branchCountOf (int slot) const;
    bool isJoinedToNext (int slot) const;
    bool isSlotOn (int slot) const;
    bool isGateActive (int slot) const;

    void showGateMenu (int slot);

    /** The colour behind the strip. Once given, the strip paints the gaps between its tiles itself and is opaque,
        so a moving picture repaints its tile alone and not the window under it. */
    void setBackdrop (juce::Colour);

    /** The undo step of an LED click, named for the slot and where it switches it. */
    static juce::String ledStepName (int slot, bool switchingOn);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void longPress (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
private:
    /** What a tile's face and LED are drawn from; the kept images are drawn again while it stays the same. */
    struct TileKey
    {
        juce::Rectangle<int> bounds;
        float scale = 0.0f;
        int type = -1, branch = 0, branchCount = 0;
        bool selected = false, on = false, gateRing = false;
        bool operator== (const TileKey& o) const noexcept
        {
            return bounds == o.bounds && scale == o.scale && type == o.type && branch == o.branch && branchCount == o.branchCount
                   && selected == o.selected && on == o.on && gateRing == o.gateRing;
        }
    };

    struct Slot
    {
        std::atomic<float>* enabledValue = nullptr;
        std::atomic<float>* typeValue = nullptr;
        std::atomic<float>* branchValue = nullptr;
        juce::String enabledId;
        std::atomic<float>* modulatedEnabled = nullptr;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> ledBounds;
        int type = 0;
        std::atomic<float>* splitStartValue = nullptr;
        int branch = 0;
        int branchCount = 0;
        bool joinedToNext = false;
        int filterVariant = -1;
        bool on = true;
        bool gateActive = false;
        std::unique_ptr<AnimatedIcon> icon;
        int iconType = 88;
        TileKey layerKey;
        juce::Image face, ledLayer;
        juce::Rectangle<int> ledArea;
    };

    void timerCallback() override;
    void displayFrame();
    void updateTimer();
    bool shouldPoll() const;
    bool updateSplitSpans();
    int slotAt (juce::Point<int> p) const;
    void drawSlot (juce::Graphics&, int i);
    /** Where a tile's picture goes, and what a moving picture repaints: its box and reach inside the tile's edge. */
    juce::Rectangle<float> pictureBox (int i) const;
    juce::Rectangle<int> pictureArea (int i) const;
    void drawTileBase (juce::Graphics&, int i) const;
    void drawTileLed (juce::Graphics&, int i) const;
    void updateTileLayers (int i, float scale);
    static void drawLayer (juce::Graphics&, const juce::Image&, juce::Rectangle<int> tile, float scale);
    void toggleEnabled (int slot);
    void endGesture();

    juce::AudioProcessorValueTreeState& state;
    ModulationEngine& engine;
    std::array<Slot, 9> slots;
    int selectedSlot = 0;
    Page page = effectPage;
    bool dragging = false;
    int pressedSlot = -1;
    int dropTarget = -1;
    // An LED acts on release, so that a finger held on it opens the gate menu without first switching the slot.
    int ledPressedSlot = -1;
    double lastFrameTime = 0.0;
    RestingFrames frames;
    // Whether the window is on screen costs a round trip to the display server; the poll asks it only this often
    // and otherwise keeps its last answer, which the showing watcher renews on every change it sees.
    static constexpr double showingCheckSeconds = 0.5;
    double lastShowingCheck = 0.0;
    bool polling = false;
    std::optional<juce::Colour> backdrop;
    juce::VBlankAttachment vblank;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainView)
};
} // namespace lumvar::ui
