/*
 * Checks the route list from its two sides: an edit publishes a new core, while routeSpan reads
 * the current one. Index and amount rules are tested through getRoute and through the span,
 * because the two must agree. A replaced core waits on a retirement list and is freed by later
 * ticks, so a reader may still hold its span for a while. A core with a recording deleter shows
 * when and on which thread that happens, and the last test runs a real reader thread against a
 * stream of edits.
 */
#include "modulation/ModMatrix.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
ModMatrix::Route lfoRoute (int lfo, const juce::String& dest, float amount, int target = 0)
{
    return { ModMatrix::lfoSource, lfo, dest, target, amount };
}

/** A core whose destruction is recorded, to see when and where the matrix frees it. */
struct FreeRecord
{
    bool freed = false;
    bool onMessageThread = false;
    double at = 0.0;
};

// The deleter runs when the last shared_ptr lets go, on whichever thread that is, so it can note
// time and thread before deleting. It holds record by reference, so record must still be alive at
// that moment.
std::shared_ptr<ModMatrix::Core> trackedCore (FreeRecord& record)
{
    return std::shared_ptr<ModMatrix::Core> (new ModMatrix::Core(), [&record] (ModMatrix::Core* c) {
        record.freed = true;
        record.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        record.at = juce::Time::getMillisecondCounterHiRes();
        delete c;
    });
}
} // namespace

TEST (ModMatrix, StartsEmptyAndRefusesTheSixtyFifthRoute)
{
    ModMatrix matrix;
    EXPECT_EQ (matrix.numRoutes(), 0);
    EXPECT_TRUE (matrix.routeSpan().empty());

    for (int i = 0; i < ModMatrix::maxRoutes; ++i)
        ASSERT_EQ (matrix.addRoute (lfoRoute (i % 8, "slot.0.sat.drive", 0.01f * (float) i)), i);

    // A full matrix answers -1 and keeps its 64 routes, so the refused destination must not be
    // findable either.
    EXPECT_EQ (matrix.addRoute (lfoRoute (0, "master.mix", 0.5f)), -1);
    EXPECT_EQ (matrix.numRoutes(), 64);
    EXPECT_EQ (matrix.routeSpan().size(), 64u);
    EXPECT_EQ (matrix.getRoute (63).dest, "slot.0.sat.drive");
    EXPECT_FLOAT_EQ (matrix.routeSpan()[63].amount, 0.63f);
    EXPECT_EQ (matrix.findRoute (ModMatrix::lfoSource, 0, "master.mix"), -1);
}

TEST (ModMatrix, EditsClampAmountsAndIgnoreBadIndices)
{
    ModMatrix matrix;
    matrix.addRoute (lfoRoute (2, "a", 0.1f, 5));
    matrix.addRoute ({ ModMatrix::slotEnvSource, 9, "b", 7, 0.2f });
    matrix.addRoute (lfoRoute (2, "c", 0.3f, 9));

    struct Case
    {
        float requested;
        float stored;
    };
    // Finite requests are clamped to -1..1, so 1.7 stores 1 and -3 stores -1. Infinity does not
    // count as a large number: both infinities store 0, as NaN does.
    const Case cases[] = {
        { 1.7f, 1.0f },
        { -3.0f, -1.0f },
        { 0.25f, 0.25f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
    {
        matrix.setAmount (1, c.requested);
        EXPECT_EQ (matrix.getRoute (1).amount, c.stored) << "requested " << c.requested;
        EXPECT_EQ (matrix.routeSpan()[1].amount, c.stored);
    }

    // Out-of-range indices change nothing and publish nothing.
    const int retiredBefore = matrix.pendingRetirements();
    // With three routes, index 3 is the first invalid one. An edit that published an identical
    // core would not show in the routes, so the retirement count is compared as well.
    matrix.setAmount (3, 0.9f);
    matrix.setAmount (-1, 0.9f);
    matrix.setRoute (3, lfoRoute (0, "x", 0.5f));
    matrix.removeRoute (7);
    EXPECT_EQ (matrix.pendingRetirements(), retiredBefore);
    EXPECT_EQ (matrix.numRoutes(), 3);

    // A bad index yields a default route whose targetIndex is -1, which tells it apart from a
    // route to target 0.
    const auto empty = matrix.getRoute (-1);
    EXPECT_EQ (empty.sourceKind, 0);
    EXPECT_EQ (empty.sourceIndex, 0);
    EXPECT_TRUE (empty.dest.isEmpty());
    EXPECT_EQ (empty.targetIndex, -1);
    EXPECT_EQ (empty.amount, 0.0f);
    EXPECT_EQ (matrix.getRoute (3).targetIndex, -1);

    EXPECT_EQ (matrix.findRoute (ModMatrix::lfoSource, 2, "a"), 0);
    EXPECT_EQ (matrix.findRoute (ModMatrix::slotEnvSource, 9, "b"), 1);
    // Kind, index and destination must all match: source 9 with "b" exists, but as a slot
    // envelope.
    EXPECT_EQ (matrix.findRoute (ModMatrix::lfoSource, 9, "b"), -1);

    // Removal closes the gap, so "b" and "c" move down one index with their target indices
    // unchanged. An index remembered from before a removal is stale.
    matrix.removeRoute (0);
    ASSERT_EQ (matrix.numRoutes(), 2);
    EXPECT_EQ (matrix.getRoute (0).dest, "b");
    EXPECT_EQ (matrix.getRoute (1).dest, "c");
    EXPECT_EQ (matrix.routeSpan()[1].targetIndex, 9);
    EXPECT_EQ (matrix.findRoute (ModMatrix::lfoSource, 2, "a"), -1);

    matrix.setRoute (0, lfoRoute (4, "d", 0.4f, 11));
    EXPECT_EQ (matrix.getRoute (0).dest, "d");
    EXPECT_EQ (matrix.routeSpan()[0].targetIndex, 11);

    matrix.clear();
    EXPECT_EQ (matrix.numRoutes(), 0);
    EXPECT_TRUE (matrix.routeSpan().empty());
}

TEST (ModMatrix, NonFiniteAmountsNeverReachTheAudioSide)
{
    ModMatrix matrix;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // addRoute stores amounts unclamped, but a non-finite one becomes "no modulation".
    matrix.addRoute (lfoRoute (0, "a", nan));
    matrix.addRoute (lfoRoute (1, "b", 2.5f));
    matrix.setRoute (1, lfoRoute (1, "b", -inf));

    // This path goes round addRoute and setRoute, so publish itself has to turn the infinity into
    // 0.
    auto core = matrix.copyCore();
    core->routes.push_back (lfoRoute (2, "c", inf));
    matrix.publish (core);

    for (const auto& r : matrix.routeSpan())
        EXPECT_TRUE (std::isfinite (r.amount)) << r.dest;
    EXPECT_EQ (matrix.getRoute (0).amount, 0.0f);
    EXPECT_EQ (matrix.getRoute (1).amount, 0.0f);

    ModMatrix unclamped;
    unclamped.addRoute (lfoRoute (0, "a", 2.5f));
    EXPECT_EQ (unclamped.getRoute (0).amount, 2.5f);
}

TEST (ModMatrix, CopiesHaveRoomForEveryRouteAndTheAudioReadAllocatesNothing)
{
    ModMatrix matrix;
    for (int i = 0; i < 10; ++i)
        matrix.addRoute (lfoRoute (i % 8, "a", 0.1f));

    auto copy = matrix.copyCore();
    EXPECT_GE (copy->routes.capacity(), 64u);
    EXPECT_EQ (copy->routes.size(), 10u);

    // Counting starts after the edits and the copy, which do allocate. The sum, 100 passes * 10
    // routes * 0.1 = 100, shows that the loop really read the routes.
    ScopedAllocationCounter allocations;
    float sum = 0.0f;
    for (int pass = 0; pass < 100; ++pass)
        for (const auto& r : matrix.routeSpan())
            sum += r.amount;
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_NEAR (sum, 100.0f, 1e-3f);
}

TEST (ModMatrix, ReplacedCoreSurvivesOneTickAndDiesAtTheNext)
{
    ModMatrix matrix;
    FreeRecord record;
    matrix.publish (trackedCore (record));
    matrix.addRoute (lfoRoute (0, "a", 0.5f));   // replaces the tracked core

    // Ticks are called directly, so the result does not depend on time. Freeing at the first one
    // could pull the core from under a reader that fetched its span just before the edit.
    matrix.retirementTick();
    EXPECT_FALSE (record.freed);
    matrix.retirementTick();
    EXPECT_TRUE (record.freed);
    EXPECT_TRUE (record.onMessageThread);
    EXPECT_EQ (matrix.pendingRetirements(), 0);
}

TEST (ModMatrix, ReplacedCoresAreFreedOnTheMessageThreadHalfToOneSecondLater)
{
    ModMatrix matrix;
    FreeRecord record;
    matrix.publish (trackedCore (record));
    pumpMessages (120);   // replace somewhere inside a timer period, not right at its start

    const auto replacedAt = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 10; ++i)
        matrix.addRoute (lfoRoute (i % 8, "a", 0.1f));
    EXPECT_EQ (matrix.pendingRetirements(), 11);   // the construction core, the tracked one, nine edits

    EXPECT_TRUE (pumpUntil ([&] { return record.freed; }, 2000));
    const auto waited = record.at - replacedAt;
    // Surviving one tick and dying at the next takes at least one full 500 ms period; 10 ms are
    // allowed for timer jitter.
    EXPECT_GE (waited, 490.0);
    EXPECT_LE (waited, 2500.0); // one to two 500 ms ticks; generous for a loaded machine
    EXPECT_TRUE (record.onMessageThread);
    EXPECT_EQ (matrix.pendingRetirements(), 0);
    EXPECT_EQ (matrix.numRoutes(), 10);
}

// In the suite that runs under ThreadSanitizer as well.
TEST (Concurrency, RouteReaderOnlyEverSeesWholePublishedCores)
{
    ModMatrix matrix;
    for (int i = 0; i < 32; ++i)
        matrix.addRoute (lfoRoute (0, "a", 0.0f));

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    // Amounts are compared with the first one in the same span, so a span mixing two cores counts
    // as torn. finishedReading comes after the last use of the span in each round.
    std::thread audio ([&] {
        while (! stop.load())
        {
            const auto span = matrix.routeSpan();
            for (const auto& r : span)
                if (r.amount != span.front().amount)
                    ++torn;
            matrix.finishedReading();
        }
    });

    // Every edit publishes a core whose routes all share one amount, while the timer frees old cores.
    for (int k = 1; k <= 60; ++k)
    {
        // The copy is private until publish, so its amounts can change one by one without the
        // reader seeing a half-edited core. Sixty pumps of 20 ms last about 1.2 s, long enough for
        // the 500 ms retirement timer to tick.
        auto core = matrix.copyCore();
        for (auto& r : core->routes)
            r.amount = 0.01f * (float) k;
        matrix.publish (core);
        pumpMessages (20);
    }
    stop = true;
    audio.join();
    EXPECT_EQ (torn.load(), 0);
}
