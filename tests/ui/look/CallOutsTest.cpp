#include "ui/look/CallOuts.h"

#include <gtest/gtest.h>

using namespace lumvar;

// A target whose centre sits too near an edge keeps its own far side and gives up the near one, so the arrow
// still lands on it; targets well inside, or too small to give anything up, stay as they are.
TEST (CallOuts, NarrowedTargetPullsItsCentreAwayFromTheEdges)
{
    const juce::Rectangle<int> area (0, 0, 960, 668);
    struct Case
    {
        juce::Rectangle<int> target;
        bool alongX;
        juce::Rectangle<int> expected;
    };
    const Case cases[] {
        { { 400, 2, 60, 26 }, true, { 400, 2, 60, 26 } },      // centred well inside: unchanged
        { { 898, 2, 60, 26 }, true, { 898, 2, 50, 26 } },      // the Menu button: centre 928 moves to 923
        { { 2, 300, 40, 20 }, true, { 32, 300, 10, 20 } },     // near the left edge the left part goes
        { { 0, 300, 60, 20 }, true, { 14, 300, 46, 20 } },
        { { 930, 640, 30, 28 }, true, { 930, 640, 1, 28 } },   // wholly within the margin: as near as it gets
        { { 950, 300, 1, 1 }, true, { 950, 300, 1, 1 } },      // a point has nothing to give up
        { { 100, 640, 20, 28 }, false, { 100, 640, 20, 1 } },  // beside the target: along y
        { { 100, 640, 20, 28 }, true, { 100, 640, 20, 28 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.toString() + (c.alongX ? " along x" : " along y"));
        const auto narrowed = ui::narrowedTarget (c.target, area, 37, c.alongX);
        EXPECT_EQ (narrowed, c.expected);
        EXPECT_TRUE (c.target.contains (narrowed)) << "never leaves the target";
    }
}
