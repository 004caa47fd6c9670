#pragma once

#include <juce_core/juce_core.h>

namespace lumvar::test
{
/** The first line at which two listings differ (one running out counts), or -1 when they are the same. */
inline int firstDifference (const juce::StringArray& actual, const juce::StringArray& golden)
{
    for (int i = 0; i < juce::jmax (actual.size(), golden.size()); ++i)
        if (i >= actual.size() || i >= golden.size() || actual[i] != golden[i])
            return i;
    return -1;
}
} // namespace lumvar::test
