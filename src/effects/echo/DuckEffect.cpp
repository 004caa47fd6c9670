#include "effects/echo/DuckEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& sourceChoices()
{
    static const juce::StringArray names { "Beat", "Sidechain" };
    return names;
}

// No value texts of their own: the framework's number text, without a unit label.
const Row duckRows[] = {
    //       id           name         start   end      interval skew  default
    choice  ("source",    "Source",    sourceChoices, 0),
    choice  ("division",  "Division",  noteDivisionChoices, 8),
    number  ("threshold", "Threshold", -60.0f,    0.0f, 0.01f,   1.0f, -24.0f), // dB
    number  ("amount",    "Amount",    -48.0f,    0.0f, 0.01f,   1.0f, -18.0f), // dB
    number  ("attack",    "Attack",      0.1f,  100.0f, 0.01f,   0.4f,   1.0f), // ms
    number  ("hold",      "Hold",        0.0f,  500.0f, 0.1f,    0.5f,  30.0f), // ms
    number  ("release",   "Release",    10.0f, 1000.0f, 0.1f,    0.4f, 200.0f), // ms
    toggle  ("enabled",   "On",        true),
};
} // namespace

void DuckEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Duck", duckRows);
}
} // namespace lumvar
