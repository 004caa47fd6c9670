#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lumvar::test
{
/** What a preset document or a "Snapshot" element may hold in place of its one state. Every accepted case sets
    "output_gain" to markerGain, so a test can tell that it was applied. */
struct HostileState
{
    const char* what;
    juce::String children;
    bool accepted;
};

constexpr float markerGain = -2.0f;

inline std::vector<HostileState> hostileStates()
{
    const juce::String marker = "<PARAM id=\"output_gain\" value=\"-2\"/>";
    const auto state = [&] (const juce::String& type, const juce::String& extra = {}, const juce::String& attributes = {})
    { return "<" + type + " stateVersion=\"15\"" + attributes + ">" + marker + extra + "</" + type + ">"; };

    const juce::String huge = " note=\"" + juce::String::repeatedString ("x", 1 << 20) + "\"";
    const juce::String hugeValue = "<PARAM id=\"input_gain\" value=\"" + juce::String::repeatedString ("9", 100000) + "\"/>";
    const juce::String nested = "<Snapshots current=\"0\"><Snapshot copyOf=\"-1\">"
                                "<LumvarState stateVersion=\"15\"><PARAM id=\"output_gain\" value=\"5\"/></LumvarState>"
                                "</Snapshot></Snapshots>";
    return {
        { "wrong child type", state ("Foo"), false },
        { "no child", {}, false },
        { "another element before the state", "<Foo/>" + state ("LumvarState"), false },
        { "the state before another element", state ("LumvarState") + "<Foo/>", true },
        { "the state in another letter case", state ("lumvarSTATE"), true },
        { "a huge attribute", state ("LumvarState", hugeValue, huge), true },
        { "nested snapshots", state ("LumvarState", nested), true },
    };
}
} // namespace lumvar::test
