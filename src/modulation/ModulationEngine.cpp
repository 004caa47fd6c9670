/*
 * Adds the host parameters of one LFO to a parameter layout, all under identifiers that begin with
 * that LFO's prefix.
 */
#include "modulation/ModulationEngine.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
const juce::StringArray& lfoShapeNames()
{
    // The choice parameter's value is a position in this list, so reordering the names would
    // change what existing values select.
    static const juce::StringArray names { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "S&H" };
    return names;
}
} // namespace

void ModulationEngine::addLfoParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, int index)
{
    using namespace params;
    const auto id = lfoPrefix (index);
    // Shown numbers start at one: index 0 is named "LFO 1".
    const auto name = "LFO " + juce::String (index + 1) + " ";

    //                 identifier       display name       range or choices                     default
    addChoice (layout, id + "shape",    name + "Shape",    lfoShapeNames(),                     0);
    addFloat  (layout, id + "rate",     name + "Rate",     range (0.05f, 20.0f, 0.001f, 0.4f),  1.0f);
    addSwitch (layout, id + "sync",     name + "Sync",     false);
    addChoice (layout, id + "division", name + "Division", noteDivisionChoices(),               8); // "1/4"
    addFloat  (layout, id + "depth",    name + "Depth",    range (0.0f, 1.0f, 0.001f),          1.0f);
    addFloat  (layout, id + "phase",    name + "Phase",    range (0.0f, 1.0f, 0.001f),          0.0f);
}
} // namespace lumvar
