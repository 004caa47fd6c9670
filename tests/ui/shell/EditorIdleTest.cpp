#include "support/AudioRunner.h"
#include "support/ThreadCpu.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** A window that counts how often anything in it was drawn: it lies under the whole editor. */
struct CountingHost : DesktopHost
{
    using DesktopHost::DesktopHost;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        DesktopHost::paint (g);
    }
    int paints = 0;
};
} // namespace

// An idle editor with audio running must not draw at a fixed rate; the figures go to the test's output.
TEST (EditorIdle, NothingIsRedrawnWhileNothingChanges)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    AudioRunner audio (p);

    // What an empty window of the same size costs: the message loop, the window and the processor's own updates.
    auto settleAndMeasure = [] (CountingHost& host)
    {
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        host.setTopLeftPosition (juce::jmax (0, screen.getRight() - host.getWidth() - 10),
                                 juce::jmax (0, screen.getBottom() - host.getHeight() - 10));
        // The window's first exposure can arrive late on a busy display: wait until drawing has stopped.
        for (int i = 0, before = -1; i < 10 && host.paints != before; ++i)
        {
            before = host.paints;
            pumpMessages (300);
        }
        host.paints = 0;
        const double cpu0 = threadCpuSeconds();
        pumpBlocking (2000);
        return (threadCpuSeconds() - cpu0) / 2.0;
    };
    for (const auto size : { juce::Point<int> (960, 668), juce::Point<int> (1200, 668) })
    {
        SCOPED_TRACE (size.toString());
        double baseline = 0.0;
        {
            juce::Component empty;
            CountingHost bare (empty, size.x, size.y);
            baseline = settleAndMeasure (bare);
        }

        auto editor = openEditor (p);
        CountingHost host (*editor, size.x, size.y);
        const int blocks0 = audio.blocks;
        const double cpu = settleAndMeasure (host);

        EXPECT_GT (audio.blocks - blocks0, 100) << "audio ran meanwhile";
        // Polling widgets that drew on every tick would draw at least 20 times in these 2 s; on a display shared
        // with tests running beside this one, a few exposures by their windows may slip in.
        EXPECT_LE (host.paints, 4);
        const auto figure = juce::String (cpu * 1000.0, 2) + " ms of message-thread CPU per second ("
                            + juce::String ((cpu - baseline) * 1000.0, 2) + " over an empty window), "
                            + juce::String (host.paints) + " paints in 2 s";
        ::testing::Test::RecordProperty ("idle_" + size.toString().replace (", ", "x").toStdString(), figure.toStdString());
        std::printf ("idle editor %s: %s\n", size.toString().toRawUTF8(), figure.toRawUTF8());

        // A change that the pager shows is drawn once, then it is quiet again.
        if (editor->isWideLayout())
        {
            setParameter (p, slotTypeId (0), (float) pid::delay);
            host.paints = 0;
            EXPECT_TRUE (pumpUntil ([&] { return host.paints > 0; }, 1000));
            pumpMessages (300);
            host.paints = 0;
            pumpMessages (1000);
            EXPECT_LE (host.paints, 2);
        }
    }
}
