#pragma once

#include "ui/look/FrameDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::ui
{
/** Runs the timer at its period exactly while the component is on screen (call it from a `ShowingWatcher`);
    each start polls at once, so a page shown again is current before its first tick. */
namespace detail
{
template <class Timer>
void pollWhileShowing (juce::Component& component, Timer& timer, int periodMs, const std::function<void()>& poll)
{
    if (! component.isShowing())
    {
        timer.stopTimer();
        return;
    }
    if (timer.isTimerRunning())
        return;
    if (poll)
        poll();
    timer.startTimer (periodMs);
}
} // namespace detail

inline void pollWhileShowing (juce::Component& component, FrameTimer& timer, int periodMs, const std::function<void()>& poll)
{
    detail::pollWhileShowing (component, timer, periodMs, poll);
}

inline void pollWhileShowing (juce::Component& component, juce::Timer& timer, int periodMs, const std::function<void()>& poll)
{
    detail::pollWhileShowing (component, timer, periodMs, poll);
}
} // namespace lumvar::ui
