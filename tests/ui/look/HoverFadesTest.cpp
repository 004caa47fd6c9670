#include "support/GuiRig.h"
#include "support/MessagePump.h"
#include "ui/look/HoverFades.h"
#include "ui/look/LookAndFeel.h"

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Sleeping overshoots but never falls short, so a value read "at" t ms was taken within [t, t + slack].
constexpr double slackMs = 30.0;

float rising (double ms, float from = 0.0f)
{
    const auto t = (float) juce::jlimit (0.0, 1.0, ms / 300.0);
    return from + (1.0f - from) * t * t;
}

float falling (double ms, float from)
{
    const auto t = (float) juce::jlimit (0.0, 1.0, ms / 800.0);
    return from * (1.0f - t) * (1.0f - t);
}

void sleepUntil (double startMs, double afterMs)
{
    while (juce::Time::getMillisecondCounterHiRes() < startMs + afterMs)
        juce::Thread::sleep (1);
}
} // namespace

TEST (HoverFades, FirstCallHeadingDownWritesNothing)
{
    juce::Component c;
    EXPECT_EQ (ui::fadeAmount (c, "hover", false), 0.0f);
    EXPECT_EQ (c.getProperties().size(), 0);
}

// Hover in, out after 150 ms: at the turn 0.25 (t = 0.5 squared), then down from there over 800 ms.
TEST (HoverFades, RisesSlowlyFallsQuicklyAndTurnsRoundWhereItIs)
{
    juce::Component c;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (ui::fadeAmount (c, "hover", true), 0.0f);
    EXPECT_TRUE ((bool) c.getProperties()["hover_to"]);

    sleepUntil (start, 75);
    const auto early = ui::fadeAmount (c, "hover", true);
    EXPECT_GE (early, rising (75) - 1e-4f);
    EXPECT_LE (early, rising (75 + slackMs));

    sleepUntil (start, 150);
    const auto turn = ui::fadeAmount (c, "hover", false);
    const auto turnedAt = juce::Time::getMillisecondCounterHiRes();
    EXPECT_GE (turn, 0.25f - 1e-4f);
    EXPECT_LE (turn, rising (150 + slackMs));
    EXPECT_FLOAT_EQ ((float) (double) c.getProperties()["hover_from"], turn);

    sleepUntil (turnedAt, 400);
    const auto half = ui::fadeAmount (c, "hover", false);
    EXPECT_LE (half, falling (400, turn) + 1e-4f);
    EXPECT_GE (half, falling (400 + slackMs, turn));
    EXPECT_NEAR (falling (400, 0.25f), 0.0625f, 1e-6f);

    sleepUntil (turnedAt, 800);
    EXPECT_EQ (ui::fadeAmount (c, "hover", false), 0.0f);

    // Back up from the bottom: reaches 1 after 300 ms and stays there.
    const auto again = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (ui::fadeAmount (c, "hover", true), 0.0f);
    sleepUntil (again, 300);
    EXPECT_EQ (ui::fadeAmount (c, "hover", true), 1.0f);
}

// One instance while anything holds it; every look-and-feel holds it for its lifetime.
TEST (HoverFades, SharedInstanceLivesWhileHeld)
{
    std::weak_ptr<ui::HoverFades> seen;
    {
        auto a = ui::HoverFades::shared();
        EXPECT_EQ (a, ui::HoverFades::shared());
        seen = a;
    }
    EXPECT_TRUE (seen.expired()) << "destroyed with its last holder";

    {
        ui::LookAndFeel lf;
        seen = ui::HoverFades::shared();
        EXPECT_FALSE (seen.expired());
    }
    EXPECT_TRUE (seen.expired());
}

namespace
{
struct PaintCounter : juce::Component
{
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};
} // namespace

// The 16 ms timer repaints a fading component, runs 20 ms past the fade's end and then stops:
// nothing repaints once the fade is over.
TEST (HoverFades, TimerRepaintsWhileFadingAndStopsWhenIdle)
{
    LUMVARA_REQUIRE_DISPLAY();
    ui::LookAndFeel lf;
    PaintCounter c;
    DesktopHost host (c, 100, 40);
    auto fades = ui::HoverFades::shared();
    pumpUntil ([&] { return ! fades->isTimerRunning(); }, 2000);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ui::fadeAmount (c, "hover", true);
    EXPECT_TRUE (fades->isTimerRunning());
    EXPECT_EQ (fades->numEntries(), 1u);

    c.paints = 0;
    ASSERT_TRUE (pumpUntil ([&] { return ! fades->isTimerRunning(); }, 2000));
    const auto stoppedAfter = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (stoppedAfter, 320.0);
    EXPECT_LT (stoppedAfter, 500.0);
    EXPECT_GE (c.paints, 8) << "about one repaint per tick";
    EXPECT_EQ (fades->numEntries(), 0u);

    pumpMessages (40); // the last tick's repaint
    const auto paintsWhenStopped = c.paints;
    pumpMessages (150);
    EXPECT_EQ (c.paints, paintsWhenStopped);
}

// The cells of one component share one entry, which lasts as long as the longest of their fades.
TEST (HoverFades, FadesOfOneComponentShareOneEntry)
{
    ui::LookAndFeel lf;
    auto fades = ui::HoverFades::shared();
    juce::Component c;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ui::fadeAmount (c, "hoverL", true);
    ui::fadeAmount (c, "hoverR", true);
    ui::fadeAmount (c, "hoverR", false); // heading down: 800 ms
    EXPECT_EQ (fades->numEntries(), 1u);

    pumpMessages (500);
    EXPECT_TRUE (fades->isTimerRunning());
    EXPECT_EQ (fades->numEntries(), 1u);
    ASSERT_TRUE (pumpUntil ([&] { return ! fades->isTimerRunning(); }, 2000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 800.0);
}

TEST (HoverFades, ComponentDestroyedWhileFadingDropsOut)
{
    ui::LookAndFeel lf;
    auto fades = ui::HoverFades::shared();
    auto c = std::make_unique<juce::Component>();
    ui::fadeAmount (*c, "hover", true);
    EXPECT_EQ (fades->numEntries(), 1u);
    c.reset();
    ASSERT_TRUE (pumpUntil ([&] { return ! fades->isTimerRunning(); }, 100));
    EXPECT_EQ (fades->numEntries(), 0u);
}
