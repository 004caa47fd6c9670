#pragma once

#include "ui/look/FrameDriver.h"
#include "modulation/SlotEnvelope.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/envelope/EnvelopeClipboard.h"
#include "ui/touch/LongPress.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace lumvar::ui
{
using CurveNodes = std::vector<SlotEnvelope::CurveNode>;

/** Same count and every field equal as stored. */
bool sameNodes (const CurveNodes& a, const CurveNodes& b) noexcept;

/** One undoable curve change: performing publishes after, undoing before; it never joins another action. */
std::unique_ptr<juce::UndoableAction> makeShapeEdit (SlotEnvelope& envelope, CurveNodes before, CurveNodes after);

/** Publishes after; through the undo manager as one named step of its own unless nothing changed. */
void commitNodes (SlotEnvelope& envelope, juce::UndoManager* undo, const juce::String& name,
                  const CurveNodes& before, const CurveNodes& after);

/** The list with the curve between a and b replaced by a flat step at level v. */
CurveNodes nodesWithStep (const CurveNodes& nodes, float a, float b, float v);

/** The left-right mirror of a list: each segment's bend reversed so it keeps its look. */
CurveNodes mirrorNodes (const CurveNodes& nodes);

/** The ready-made shapes, in menu order. */
const juce::StringArray& shapeNames();
/** A ready-made shape; Random Steps uses the step count, the generator and the shuffle. Empty for other indices. */
CurveNodes buildShape (int index, int steps, juce::Random& rng, float shuffle);

/** Draws the node curve of one slot envelope and edits it with the mouse: pencil steps, node drags, bends,
    double-click add, delete and straighten; every finished edit is one undoable step. */
class CurveEditor : public juce::Component,
                    public touch::LongPressTarget,
                    private FrameTimer
{
public:
    CurveEditor (SlotEnvelope& envelope, juce::AudioProcessorValueTreeState& state, const juce::String& prefix);
    ~CurveEditor() override;

    void setPencilMode (bool on);
    bool isPencilMode() const noexcept { return pencilMode; }

    /** The list the envelope holds. */
    CurveNodes nodes() const { return envelope.getNodes(); }

    // Reads of the envelope and its parameters, never cached.
    bool isEditable() const noexcept;
    int polarity() const noexcept;
    int scale() const noexcept;
    bool isCentred() const noexcept { return polarity() != 0; }
    int gridDivisions() const noexcept;
    bool gridSnap() const noexcept;
    float shuffleAmount() const noexcept;
    float gridLineX (int k, int n) const noexcept;

    // Geometry in component pixels; the plot is inset 6 px on every side.
    float pixelFromX (float x) const noexcept;
    float pixelFromY (float y) const noexcept;
    float xFromPixel (float px) const noexcept;
    float yFromPixel (float py) const noexcept;
    float snapX (float x) const noexcept;
    float snapY (float y) const noexcept;
    juce::Range<float> cellRange (float px) const noexcept;

    int nodeAt (juce::Point<float> p) const;
    bool hasHandle (int segment) const;
    int handleAt (juce::Point<float> p) const;
    juce::Point<float> handlePoint (const CurveNodes& list, int segment) const;

    void commitEdit (const CurveNodes& after, const juce::String& name);

    // Menus, clipboard, shapes and the shuffle drag.
    void showMenu();
    void showSegmentMenu (int segment);
    void copyToClipboard();
    CurveNodes pasteFromClipboard();
    void applyPresetShape (int index);
    void randomise();
    void beginShuffleDrag();
    void followShuffle();
    void moveWithShuffle();

    /** Whether the envelope feeds some route. While it feeds none its moving playhead and trace are not worth
        a repaint of their own: they are redrawn with the next change that is. Unset means always. */
    std::function<bool()> isRouted;

    /** Tests hand in a clipboard of their own; the system's by default. */
    void setClipboard (EnvelopeClipboard& c) noexcept { clipboard = &c; }

    // Menu items, as their result ids.
    enum MenuItem { copyItem = 1, pasteItem, invertItem, mirrorItem };
    enum SegmentItem { curveItem = 1, sCurveItem, sineItem, straightenItem };
    /** The editor menu as it would open now, with the list a paste would give; for the menu and for tests. */
    juce::PopupMenu buildMenu (const CurveNodes& pasted) const;
    juce::PopupMenu buildSegmentMenu (int segment) const;
    void handleMenuResult (int result, const CurveNodes& pasted);
    void handleSegmentMenuResult (int segment, int result);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

    int getHistoryCount() const noexcept { return historyCount; }
    int getHoverHandle() const noexcept { return hoverHandle; }
    bool isTimerRunningForTest() const noexcept { return isTimerRunning(); }

    static constexpr int historySize = 150;
    static constexpr float inset = 6.0f;

private:
    void timerCallback() override;
    void updateTimer();
    void paintAt (juce::Point<float> p);
    int mode() const noexcept;
    float plotWidth() const noexcept { return juce::jmax (0.0f, (float) getWidth() - 2.0f * inset); }
    float plotHeight() const noexcept { return juce::jmax (0.0f, (float) getHeight() - 2.0f * inset); }
    const std::atomic<float>* parameter (const char* id) const;

    /** What the last paint showed of the envelope, so the timer repaints only when some of it changed. */
    struct Shown
    {
        float phase = -1.0f, output = -1.0f, shuffle = -1.0f;
        int mode = -1, polarity = -1, scale = -1, grid = -1, historyCount = -1;
        bool running = false;
        CurveNodes nodes;
        bool operator== (const Shown& o) const
        {
            return phase == o.phase && output == o.output && shuffle == o.shuffle && mode == o.mode && polarity == o.polarity
                   && scale == o.scale && grid == o.grid && historyCount == o.historyCount && running == o.running
                   && sameNodes (nodes, o.nodes);
        }
    };
    Shown current() const;

    struct ShuffleFollower
    {
        int node = 0;
        int line = 0;
        float offset = 0.0f;
    };

    float history[historySize] {};
    int historyWrite = 0;
    int historyCount = 0;
    SlotEnvelope& envelope;
    juce::AudioProcessorValueTreeState& state;
    juce::String prefix;
    struct KnownParameter
    {
        const char* id = nullptr;
        const std::atomic<float>* value = nullptr;
    };
    mutable std::array<KnownParameter, 4> knownParameters {};
    bool pencilMode = false;
    bool painting = false;
    juce::Point<float> pencilPos { -1.0f, -1.0f };
    int dragNode = -1;
    int bendSegment = -1;
    float bendStartY = 0.0f;
    float bendStartCurvature = 0.0f;
    int hoverHandle = -1;
    CurveNodes gestureStart;
    std::vector<ShuffleFollower> shuffleFollowers;
    CurveNodes shuffleStart;
    int shuffleDivisions = 0;

    Shown shown;
    int ticksSinceChange = historySize;
    EnvelopeClipboard* clipboard = &EnvelopeClipboard::system();
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
} // namespace lumvar::ui
