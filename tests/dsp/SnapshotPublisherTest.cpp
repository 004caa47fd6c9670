#include "dsp/SnapshotPublisher.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lumvar;

TEST (SnapshotPublisher, ACoreIsFreedAtTheSecondStepAfterItsReplacementAndOnlyInItsChannel)
{
    SnapshotPublisher<int, 3> cores;
    for (int c = 0; c < 3; ++c)
        cores.publish (std::make_shared<int> (c), c);
    EXPECT_EQ (cores.pendingRetirements(), 0);   // nothing was replaced

    std::weak_ptr<int> first = cores.latest (1);
    cores.publish (std::make_shared<int> (10), 1);
    EXPECT_EQ (*cores.read (1), 10);
    EXPECT_EQ (*cores.read (0), 0);
    EXPECT_EQ (*cores.read (2), 2);

    cores.tick();
    std::weak_ptr<int> second = cores.latest (1);
    cores.publish (std::make_shared<int> (11), 1);   // replaced just after a step: waits one more
    EXPECT_EQ (cores.pendingRetirements(), 2);
    cores.tick();
    EXPECT_TRUE (first.expired());
    EXPECT_FALSE (second.expired());
    cores.tick();
    EXPECT_TRUE (second.expired());
    EXPECT_EQ (cores.pendingRetirements(), 0);
    EXPECT_EQ (*cores.read (0), 0);
    EXPECT_EQ (*cores.read (1), 11);

    // An empty core reads as none; the one it replaced is retired like any other.
    cores.publish (nullptr, 2);
    EXPECT_EQ (cores.read (2), nullptr);
    EXPECT_EQ (cores.latest (2), nullptr);
    EXPECT_EQ (cores.pendingRetirements(), 1);
}

TEST (SnapshotPublisher, APassHoldsTheCoreItStartedWith)
{
    SnapshotPublisher<int> cores;
    cores.publish (std::make_shared<int> (1));
    const SnapshotPublisher<int>::Pass pass (cores);
    cores.publish (std::make_shared<int> (2));
    cores.tick();
    ASSERT_TRUE (pass);
    EXPECT_EQ (*pass.get(), 1);   // retired but not yet freed
    EXPECT_EQ (*cores.read(), 2);
}
