#pragma once

#include "ui/look/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumvar::ui
{
class FrameTimer;

/** Runs every small periodic poll of a window on the display frames the window's peer gets anyway, so that a
    window full of meters, read-outs and watchers costs the message thread no wake-up of its own. It runs only
    while something is registered and the window it belongs to is showing. Each registered poll keeps its own
    period, met on average by the frames nearest its due times. Without a window (components outside any
    owner), one 30 Hz timer takes the place of the frames. */
class FrameDriver : private juce::Timer
{
public:
    static constexpr int frameMs = 33;
    // Asking whether a window is showing is a round trip to the display server; between its show, hide and move
    // messages (which the watcher answers at once) the driver asks only this often, for a minimised window,
    // which also sends no message when it comes back.
    static constexpr int showingCheckMs = 500;

    /** The component that owns a driver (the editor): every component inside it ticks on that driver. */
    struct Owner
    {
        virtual ~Owner() = default;
        virtual FrameDriver& frameDriver() noexcept = 0;
    };

    /** A driver that runs while `window` is showing; without one it runs whenever something is registered. */
    explicit FrameDriver (juce::Component* window = nullptr);
    ~FrameDriver() override;

    /** Changes whenever a parameter moves (the editor sets it); a poll whose inputs are parameters only skips
        its work while it stands. Without one, `parametersChanged` always answers true. */
    std::function<std::uint32_t()> parameterChanges;

    int registeredCount() const noexcept;
    /** Whether it follows frames (or, minimised, looks now and then whether the window is back). */
    bool isRunning() const noexcept;
    /** Frames run so far; for tests. */
    std::uint64_t framesRun() const noexcept { return frames; }

private:
    friend class FrameTimer;
    static std::shared_ptr<FrameDriver> shared();
    void add (FrameTimer&);
    void remove (FrameTimer&) noexcept;
    void checkWindow();
    void update();
    void frame();
    void timerCallback() override;

    enum class Shown
    {
        yes,
        minimised,
        no
    };

    juce::Component* window;
    Shown windowShown = Shown::yes;
    double lastShowingCheck = 0.0, lastFrame = 0.0;
    std::vector<FrameTimer*> timers;
    bool ticking = false, inFrame = false;
    std::uint64_t frames = 0;
    std::weak_ptr<FrameDriver> self;
    std::unique_ptr<ShowingWatcher> watcher;
    std::unique_ptr<juce::VBlankAttachment> frameSource;

    JUCE_DECLARE_NON_COPYABLE (FrameDriver)
};

/** A drop-in for juce::Timer that ticks on the frame driver of the owner its component is in (the driver shared
    by components outside an owner where there is none). Each tick falls on the frame nearest its due time, and
    the first is due one period after the start, as a timer's would be. */
class FrameTimer
{
public:
    /** The component is usually the one this is a base of: it is only looked at when the timer starts. */
    explicit FrameTimer (juce::Component* c) : timerComponent (*c) {}
    virtual ~FrameTimer();

    virtual void timerCallback() = 0;

    void startTimer (int periodMs);
    void stopTimer() noexcept;
    bool isTimerRunning() const noexcept { return driver != nullptr; }
    int getTimerInterval() const noexcept { return driver != nullptr ? period : 0; }
    /** The driver it ticks on while running, else null. */
    const FrameDriver* tickingOn() const noexcept { return driver; }

    /** Whether a poll that reads only parameters has to look: true at the first call, at each call after a
        parameter moved, and once more at the call after that, since a parameter moved from another thread is
        counted a moment before its value is stored. Always true where nobody counts the changes. */
    bool parametersChanged() noexcept;

private:
    friend class FrameDriver;
    juce::Component& timerComponent;
    FrameDriver* driver = nullptr;
    // Held while ticking on the driver shared by components outside an owner, which lives while one ticks.
    std::shared_ptr<FrameDriver> sharedDriver;
    int period = 0;
    double due = 0.0;
    std::uint32_t seenChanges = 0;
    bool seenAny = false, lookAgain = false;

    JUCE_DECLARE_NON_COPYABLE (FrameTimer)
};
} // namespace lumvar::ui
