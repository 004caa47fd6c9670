#include "effects/time/FormantFilter.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row formantRows[] = {
    //       id           name         start    end     interval skew  default
    number  ("vowel",     "Vowel",     0.0f,    4.0f,   0.001f,  1.0f, 0.0f),
    number  ("shift",     "Shift",     -12.0f,  12.0f,  0.01f,   1.0f, 0.0f),   // semitones
    number  ("resonance", "Resonance", 0.0f,    1.0f,   0.001f,  1.0f, 0.5f),
    choice  ("style",     "Style",     FormantFilter::styleChoices, 0),
    number  ("shiftHz",   "Shift Hz",  -500.0f, 500.0f, 0.1f,    1.0f, 0.0f),
    toggle  ("enabled",   "On",        true),
};
} // namespace

const juce::StringArray& FormantFilter::styleChoices()
{
    static const juce::StringArray names { "Sung", "Four A", "Four B" };
    return names;
}

void FormantFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Formant", formantRows);
}
} // namespace lumvar
