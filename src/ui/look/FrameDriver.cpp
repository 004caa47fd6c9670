/*
 * Ticks the registered FrameTimers from one source: the window's vertical blanks while it shows,
 * or a 33 ms timer where there is no window. A FrameTimer finds its driver when it starts and
 * registers there; add and remove call update, which picks the source, and frame calls the timers
 * that are due. While frame walks the list, removed entries are only nulled and update does
 * nothing; frame tidies the list and updates once the walk is over.
 */
#include "ui/look/FrameDriver.h"

#include <algorithm>
#include <utility>

namespace lumvar::ui
{
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

FrameDriver::FrameDriver (juce::Component* w) : window (w)
{
    if (window != nullptr)
    {
        checkWindow();
        watcher = std::make_unique<ShowingWatcher> (*window, [this]
        {
            checkWindow();
            update();
        });
    }
}

// Timers still registered are detached, so that their later stopTimer does not reach a deleted
// driver.
FrameDriver::~FrameDriver()
{
    stopTimer();
    for (auto* t : timers)
        if (t != nullptr)
            t->driver = nullptr;
}

std::shared_ptr<FrameDriver> FrameDriver::shared()
{
    // Message thread only, as every component is.
    static std::weak_ptr<FrameDriver> instance;
    if (auto live = instance.lock())
        return live;
    auto made = std::make_shared<FrameDriver>();
    // Lets frame hold the shared driver; a driver made elsewhere leaves self empty and its lock
    // gives null.
    made->self = made;
    instance = made;
    return made;
}

int FrameDriver::registeredCount() const noexcept
{
    return (int) std::count_if (timers.begin(), timers.end(), [] (auto* t) { return t != nullptr; });
}

bool FrameDriver::isRunning() const noexcept
{
    return isTimerRunning() || (frameSource != nullptr && windowShown == Shown::yes && registeredCount() > 0);
}

void FrameDriver::add (FrameTimer& t)
{
    // A second entry for the same timer would outlive its remove, which takes out just one.
    if (std::find (timers.begin(), timers.end(), &t) == timers.end())
        timers.push_back (&t);
    update();
}

void FrameDriver::remove (FrameTimer& t) noexcept
{
    const auto found = std::find (timers.begin(), timers.end(), &t);
    if (found == timers.end())
        return;
    // A tick may stop or delete timers further down the list it is walking.
    if (ticking)
        *found = nullptr;
    else
        timers.erase (found);
    update();
}

void FrameDriver::checkWindow()
{
    lastShowingCheck = nowMs();
    if (window == nullptr)
        return;
    for (auto* c = window; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
        {
            windowShown = Shown::no;
            return;
        }
    auto* peer = window->getPeer();
    windowShown = peer == nullptr ? Shown::no : peer->isMinimised() ? Shown::minimised : Shown::yes;
}

void FrameDriver::update()
{
    if (ticking)
        return;
    const bool wanted = registeredCount() > 0 && windowShown != Shown::no;
    const bool followFrames = wanted && window != nullptr && windowShown == Shown::yes;
    // Within a frame the attachment whose call is running stays; it idles until the next change outside one.
    if (! followFrames && ! inFrame)
        frameSource.reset();
    else if (followFrames && frameSource == nullptr)
    {
        // Counts the first frame gap from here, not from before the pause.
        lastFrame = nowMs();
        frameSource = std::make_unique<juce::VBlankAttachment> (window, [this] { frame(); });
    }

    // The timer serves only where frames cannot: 33 ms without a window, 500 ms to see whether a
    // minimised one is back. A hidden window needs neither, as the watcher calls update.
    const int period = ! wanted || followFrames ? 0 : window == nullptr ? frameMs : showingCheckMs;
    // A matching interval is left alone, because startTimer would begin its countdown again.
    if (period == 0)
        stopTimer();
    else if (getTimerInterval() != period)
        startTimer (period);
}

void FrameDriver::timerCallback()
{
    if (window == nullptr)
    {
        frame();
        return;
    }
    // Minimised: only whether it came back.
    checkWindow();
    update();
}

void FrameDriver::frame()
{
    // The last timer on the shared driver may stop during the tick, which would free the driver.
    const auto keep = self.lock();
    const juce::ScopedValueSetter<bool> within (inFrame, true);
    const double now = nowMs();

    if (window != nullptr)
    {
        if (windowShown != Shown::yes || registeredCount() == 0)
            return;
        if (now - lastShowingCheck >= showingCheckMs)
        {
            checkWindow();
            if (windowShown != Shown::yes)
            {
                update();
                return;
            }
        }
    }

    ++frames;
    // At 60 Hz the gap is about 16.7 ms, so a timer due at 100 ms ticks on a frame at 92 ms
    // instead of waiting for the next near 109. The limit keeps a long pause from letting timers
    // run more than 16.5 ms early.
    const double halfFrame = 0.5 * juce::jlimit (1.0, (double) frameMs, now - lastFrame);
    lastFrame = now;
    ticking = true;
    // The count is taken first, so timers added during the walk wait for the next frame; indices
    // stay valid when push_back reallocates.
    for (size_t i = 0, n = timers.size(); i < n; ++i)
    {
        auto* t = timers[i];
        if (t == nullptr || now < t->due - halfFrame)
            continue;
        // Due times advance by whole periods, so a poll keeps its rate whatever the frame rate; one left far
        // behind (a busy message thread) starts afresh instead of catching up.
        t->due = juce::jmax (t->due + t->period, now + 0.5 * t->period);
        // Comes after due has moved on, since the callback may delete t or restart it with a new
        // due time.
        t->timerCallback();
    }
    ticking = false;
    timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
    update();
}

//==============================================================================
FrameTimer::~FrameTimer() { stopTimer(); }

void FrameTimer::startTimer (int periodMs)
{
    auto* owner = dynamic_cast<FrameDriver::Owner*> (&timerComponent);
    if (owner == nullptr)
        owner = timerComponent.findParentComponentOfClass<FrameDriver::Owner>();
    // Owns the shared driver until sharedDriver takes over; its static pointer is weak and would
    // not keep a new one alive.
    std::shared_ptr<FrameDriver> hold;
    FrameDriver* next = nullptr;
    if (owner != nullptr)
        next = &owner->frameDriver();
    else
        next = (hold = FrameDriver::shared()).get();

    period = juce::jmax (1, periodMs);
    due = nowMs() + period;
    // A restart on the same driver only sets the new period and due time.
    if (next != driver)
    {
        stopTimer();
        driver = next;
        sharedDriver = std::move (hold);
        driver->add (*this);
    }
}

void FrameTimer::stopTimer() noexcept
{
    if (driver == nullptr)
        return;
    auto* was = driver;
    driver = nullptr;
    was->remove (*this);
    // Released last: it may free the shared driver.
    sharedDriver.reset();
}

bool FrameTimer::parametersChanged() noexcept
{
    if (driver == nullptr || ! driver->parameterChanges)
        return true;
    const auto now = driver->parameterChanges();
    // Tested for inequality, so a counter that wraps still counts as changed. Counts of 7, 8, 8, 8
    // answer true, true, true, false.
    if (! seenAny || now != seenChanges)
    {
        seenAny = lookAgain = true;
        seenChanges = now;
        return true;
    }
    return std::exchange (lookAgain, false);
}
} // namespace lumvar::ui
