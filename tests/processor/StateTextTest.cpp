/*
 * Compares two ways of turning a ValueTree into text and expects identical output for an awkward
 * tree, a childless tree and a captured processor state.
 */
#include "support/FullState.h"
#include "support/StateTexts.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

TEST (StateText, WritesWhatXmlElementWrites)
{
    EXPECT_EQ (written (awkwardTree()), juceText (awkwardTree()));
    EXPECT_EQ (written (juce::ValueTree ("Alone")), juceText (juce::ValueTree ("Alone")));

    LumvarAudioProcessor p;
    test::makeFullState (p, 2);
    const auto state = p.captureState();
    EXPECT_EQ (written (state), juceText (state));
}
