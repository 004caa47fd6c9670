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
    made->self = made;
    instance = made;
    return made;
}

int FrameDriver::registeredCount() const noexcept
{
    return (int) std::count_if (timers.begin(), timers.end(), [] (auto* t) { return t != nullptr; });
}

void FrameDriver::add (FrameTimer& t)
{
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
    framesSinceShowingCheck = 0;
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
    const int period = registeredCount() == 0 || windowShown == Shown::no ? 0
                       : windowShown == Shown::minimised                 ? minimisedCheckMs
                                                                         : frameMs;
    if (period == 0)
        stopTimer();
    else if (getTimerInterval() != period)
        startTimer (period);
}

void FrameDriver::timerCallback()
{
    // The last timer on the shared driver may stop during the tick, which would free the driver.
    const auto keep = self.lock();

    if (windowShown == Shown::minimised || ++framesSinceShowingCheck >= framesPerShowingCheck)
    {
        const auto before = windowShown;
        checkWindow();
        if (windowShown != before)
            update();
        if (windowShown != Shown::yes)
            return;
    }

    ++frames;
    const double now = nowMs();
    ticking = true;
    for (size_t i = 0, n = timers.size(); i < n; ++i)
    {
        auto* t = timers[i];
        // Periods are kept to whole frames: a poll is due once most of its period has passed.
        if (t == nullptr || now - t->lastTick < (double) t->period - 0.5 * frameMs)
            continue;
        t->lastTick = now;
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
    std::shared_ptr<FrameDriver> hold;
    FrameDriver* next = nullptr;
    if (owner != nullptr)
        next = &owner->frameDriver();
    else
        next = (hold = FrameDriver::shared()).get();

    period = juce::jmax (1, periodMs);
    lastTick = nowMs();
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
    if (! seenAny || now != seenChanges)
    {
        seenAny = lookAgain = true;
        seenChanges = now;
        return true;
    }
    return std::exchange (lookAgain, false);
}
} // namespace lumvar::ui
