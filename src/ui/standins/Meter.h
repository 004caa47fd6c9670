#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace lumvar::ui
{
/** A peak meter over -60..+6 dB that follows a level the audio thread writes, with a quick fall. */
class Meter : public juce::Component, private FrameTimer
{
public:
    /** The level is a linear peak, read without locking. */
    explicit Meter (const std::atomic<float>& level);
    ~Meter() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Fraction of the bar a linear level fills: (dB + 60) / 66, limited to 0..1. */
    static float fillFraction (float linearLevel) noexcept;
    float getShownLevel() const noexcept { return shown; }
    /** Row of the 0 dB mark in a meter whose inner height (its height less 2) is given. */
    static int zeroMarkY (int innerHeight) noexcept;

private:
    void timerCallback() override;
    void updateTimer();
    /** First row of the bar, in the meter's own coordinates. */
    int barTop (int innerHeight) const noexcept;
    /** What a paint draws: the bar's first row and whether the fill is red. */
    std::pair<int, bool> drawnState() const noexcept;

    const std::atomic<float>& level;
    float shown = 0.0f;
    std::pair<int, bool> lastDrawn { -1, false };
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
} // namespace lumvar::ui
