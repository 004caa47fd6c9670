#pragma once

#include "ui/look/FrameDriver.h"
#include "modulation/Sequencer.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/touch/LongPress.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** The 32 steps of one sequencer row in the selected scene: cells or values, chances or ratchet counts, with
    the playing step and a playhead; presses and drags edit them straight into the sequencer's snapshots. */
class StepGrid : public juce::Component,
                 public juce::SettableTooltipClient,
                 public touch::LongPressTarget,
                 private FrameTimer
{
public:
    enum class Lane
    {
        steps = 0,
        probability = 1,
        ratchet = 2
    };

    StepGrid (Sequencer& sequencer, int row);
    ~StepGrid() override;

    void setLane (Lane lane);
    Lane getLane() const noexcept { return lane; }
    int getRowIndex() const noexcept { return row; }

    /** The step under x, or -1 off the grid. */
    int cellAt (float x) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

    void paintCell (int step);
    void setValueAt (juce::Point<float> position);
    void editLane (juce::Point<float> position);

    /** Repaints when what is drawn changed since the last look; the 33 ms timer calls it. */
    void poll();

private:
    void timerCallback() override { poll(); }
    void updateTimer();
    juce::uint64 drawnFingerprint() const;

    Sequencer& sequencer;
    const int row;
    bool painting = false;
    bool paintValue = true;
    Lane lane = Lane::steps;
    juce::uint64 lastDrawn = 0;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};
} // namespace lumvar::ui
