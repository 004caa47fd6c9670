#include "processor/LumvarAudioProcessor.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

using namespace lumvar;

namespace
{
const juce::File goldenFile = juce::File (LUMVARA_TEST_DATA_DIR).getChildFile ("parameter-ids.txt");

/** Every parameter identifier in stored order: the host's parameters in host order, then the effect tree's.
    A line starting with "#" opens a section. */
juce::StringArray currentIdList (LumvarAudioProcessor& p)
{
    juce::StringArray lines;
    const auto add = [&lines] (const juce::String& heading, const juce::Array<juce::AudioProcessorParameter*>& params)
    {
        lines.add ("# " + heading + " (" + juce::String (params.size()) + ")");
        for (auto* param : params)
            lines.add (dynamic_cast<juce::AudioProcessorParameterWithID&> (*param).getParameterID());
    };
    add ("host parameters, in host order", p.getParameters());
    add ("effect-tree parameters, in their order", p.effectParameterHost.getParameters());
    return lines;
}
} // namespace

// The order is part of every saved state and every host's automation: an identifier may never move, and a new
// one only ever goes where the list says it was added. To accept a deliberate addition, compare with the
// list this test writes next to the test binary and copy it over the golden one.
TEST (ParameterIdList, EveryIdentifierInStoredOrderMatchesTheGoldenList)
{
    LumvarAudioProcessor p;
    const auto actual = currentIdList (p);
    juce::StringArray golden;
    goldenFile.readLines (golden);
    golden.removeEmptyStrings();

    const int first = lumvar::test::firstDifference (actual, golden);
    if (first < 0)
        return;

    const auto written = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("parameter-ids.actual.txt");
    written.replaceWithText (actual.joinIntoString ("\n") + "\n");
    ADD_FAILURE() << "the identifiers differ first at line " << first + 1 << " of " << goldenFile.getFullPathName()
                  << ": golden \"" << (first < golden.size() ? golden[first] : "<end>") << "\", now \""
                  << (first < actual.size() ? actual[first] : "<end>") << "\" (" << golden.size() << " lines golden, "
                  << actual.size() << " now; the current list is in " << written.getFullPathName() << ")";
}
