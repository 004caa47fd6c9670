#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/VirtualDisplay.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    lumvar::test::internWindowManagerAtoms();
    // Processors, timers and editors need JUCE's message manager on this thread.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
