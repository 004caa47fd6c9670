#include "support/GuiRig.h"
#include "support/MessagePump.h"
#include "ui/look/FrameDriver.h"

#include <cstdio>
#include <functional>
#include <memory>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** A component that counts its ticks and may run something of the test's inside one. */
struct Poller : juce::Component, ui::FrameTimer
{
    Poller() : ui::FrameTimer (this) {}
    void timerCallback() override
    {
        ++ticks;
        if (duringTick)
            duringTick();
    }
    int ticks = 0;
    std::function<void()> duringTick;
};

/** What the editor is to its components: the owner of the driver they tick on. */
struct Window : juce::Component, ui::FrameDriver::Owner
{
    ui::FrameDriver& frameDriver() noexcept override { return driver; }
    ui::FrameDriver driver { this };
};
} // namespace

// Polls of 33, 100 and 125 ms in one window: one driver runs them all at their own periods on the window's frames,
// and stops once the last is stopped; a poll that stops or deletes others during a tick leaves the rest ticking.
TEST (FrameDriver, RunsEveryPollOfItsWindowAtItsPeriodAndStopsWithTheLast)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window window;
    Poller fast, slow, slower;
    auto doomed = std::make_unique<Poller>();
    for (auto* p : { &fast, &slow, &slower, doomed.get() })
        window.addAndMakeVisible (*p);
    DesktopHost host (window, 200, 100);

    fast.startTimer (33);
    slow.startTimer (100);
    slower.startTimer (125);
    doomed->startTimer (33);
    for (auto* p : { &fast, &slow, &slower, doomed.get() })
        EXPECT_EQ (p->tickingOn(), &window.driver);
    EXPECT_EQ (window.driver.registeredCount(), 4);
    EXPECT_TRUE (window.driver.isRunning());

    // The first poll in the list throws away a later one during a tick, as a rebuilt panel does.
    fast.duringTick = [&] { doomed.reset(); };
    const double start = juce::Time::getMillisecondCounterHiRes();
    pumpMessages (1000);
    const double ms = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (window.driver.registeredCount(), 3);
    std::printf ("in %.0f ms: %d, %d and %d ticks of 33, 100 and 125 ms polls on %llu frames\n", ms, fast.ticks,
                 slow.ticks, slower.ticks, (unsigned long long) window.driver.framesRun());
    // Rates against each other, which a busy machine slows alike.
    EXPECT_GT (fast.ticks, 0.6 * ms / 33.0);
    EXPECT_LE (fast.ticks, ms / 33.0 + 2.0);
    ASSERT_GT (slow.ticks, 0);
    ASSERT_GT (slower.ticks, 0);
    EXPECT_NEAR ((double) fast.ticks / slow.ticks, 100.0 / 33.0, 0.6);
    EXPECT_NEAR ((double) fast.ticks / slower.ticks, 125.0 / 33.0, 0.8);

    // One stops itself during its tick, the others from outside.
    slow.duringTick = [&] { slow.stopTimer(); };
    ASSERT_TRUE (pumpUntil ([&] { return ! slow.isTimerRunning(); }, 1000));
    fast.stopTimer();
    slower.stopTimer();
    EXPECT_EQ (window.driver.registeredCount(), 0);
    EXPECT_FALSE (window.driver.isRunning()) << "nothing registered, nothing runs";
    const auto stopped = window.driver.framesRun();
    const int fastTicks = fast.ticks;
    pumpMessages (150);
    EXPECT_EQ (window.driver.framesRun(), stopped);
    EXPECT_EQ (fast.ticks, fastTicks);

    fast.startTimer (33);
    EXPECT_TRUE (window.driver.isRunning()) << "a poll registered again starts it again";
    ASSERT_TRUE (pumpUntil ([&] { return fast.ticks > fastTicks; }, 1000));
}

// A window hidden, or taken off the desktop, stops its driver even while polls stay registered; shown again,
// they tick again without being started anew.
TEST (FrameDriver, AWindowOffScreenStopsItsDriver)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window window;
    Poller poller;
    window.addAndMakeVisible (poller);
    auto host = std::make_unique<DesktopHost> (window, 200, 100);
    poller.startTimer (33);
    ASSERT_TRUE (pumpUntil ([&] { return poller.ticks > 2; }, 1000));

    struct Step
    {
        const char* name;
        std::function<void()> hide, show;
    };
    const Step steps[] {
        { "window hidden", [&] { host->setVisible (false); }, [&] { host->setVisible (true); } },
        { "editor hidden in its window", [&] { window.setVisible (false); }, [&] { window.setVisible (true); } },
        { "window closed and opened again", [&] { host.reset(); }, [&] { host = std::make_unique<DesktopHost> (window, 200, 100); } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.hide();
        pumpMessages (20);
        EXPECT_FALSE (window.driver.isRunning());
        EXPECT_EQ (window.driver.registeredCount(), 1);
        const int ticks = poller.ticks;
        pumpMessages (150);
        EXPECT_EQ (poller.ticks, ticks) << "nothing ticks off screen";

        step.show();
        EXPECT_TRUE (window.driver.isRunning());
        EXPECT_TRUE (pumpUntil ([&] { return poller.ticks > ticks + 2; }, 1000));
    }
}

// Components outside any owner share one driver; one moved into an owner ticks on the owner's once it starts.
TEST (FrameDriver, ComponentsOutsideAnOwnerShareOneDriver)
{
    LUMVARA_REQUIRE_DISPLAY();
    Poller a, b;
    a.startTimer (33);
    b.startTimer (66);
    ASSERT_NE (a.tickingOn(), nullptr);
    EXPECT_EQ (a.tickingOn(), b.tickingOn());
    EXPECT_TRUE (pumpUntil ([&] { return a.ticks > 2 && b.ticks > 1; }, 1000)) << "without a window they tick too";

    // The last one stopping during its own tick frees the shared driver in the middle of its frame.
    b.stopTimer();
    a.duringTick = [&] { a.stopTimer(); };
    ASSERT_TRUE (pumpUntil ([&] { return ! a.isTimerRunning(); }, 1000));
    EXPECT_EQ (a.tickingOn(), nullptr);

    Window window;
    window.addAndMakeVisible (a);
    DesktopHost host (window, 200, 100);
    a.duringTick = nullptr;
    a.startTimer (33);
    EXPECT_EQ (a.tickingOn(), &window.driver);
    b.startTimer (33);
    EXPECT_NE (b.tickingOn(), &window.driver);
    window.addAndMakeVisible (b);
    b.startTimer (33);
    EXPECT_EQ (b.tickingOn(), &window.driver) << "a restart looks for its owner again";
    EXPECT_EQ (window.driver.registeredCount(), 2);
}
