#include "effects/time/DualFilter.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row dualFilterRows[] = {
    //       id           name         start  end       interval skew/centre default
    centred ("freq",      "Frequency", 20.0f, 20000.0f, 0.01f,   1000.0f,    1000.0f), // Hz
    number  ("spacing",   "Spacing",   0.0f,  5.0f,     0.001f,  1.0f,       1.5f),    // octaves
    number  ("resonance", "Resonance", 0.0f,  1.0f,     0.001f,  1.0f,       0.5f),
    toggle  ("enabled",   "On",        true),
    choice  ("style",     "Style",     DualFilter::styleChoices, 0),
    choice  ("slope",     "Slope",     DualFilter::slopeChoices, 0),
};
} // namespace

const juce::StringArray& DualFilter::styleChoices()
{
    static const juce::StringArray names { "Two Peaks", "Band" };
    return names;
}

const juce::StringArray& DualFilter::slopeChoices()
{
    static const juce::StringArray names { "12 dB/oct", "24 dB/oct" };
    return names;
}

void DualFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Dual Filter", dualFilterRows);
}
} // namespace lumvar
