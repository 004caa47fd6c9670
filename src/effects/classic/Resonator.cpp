#include "effects/classic/Resonator.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& chordChoices()
{
    static const juce::StringArray names { "Unison", "Octaves", "Fifths", "Major", "Minor",
                                           "Sus4", "Major 7", "Minor 7", "Stacked 5ths" };
    return names;
}

const Row rows[] = {
    //      id            label         start   end     step    skew  default
    number ("note",       "Note",       24.0f,  96.0f,  0.01f,  1.0f, 48.0f),
    choice ("chord",      "Chord",      chordChoices, 4),
    number ("decay",      "Decay",      0.05f,  10.0f,  0.001f, 0.4f, 1.5f),
    number ("brightness", "Brightness", 0.0f,   1.0f,   0.001f, 1.0f, 0.6f),
    number ("spread",     "Spread",     0.0f,   1.0f,   0.001f, 1.0f, 0.5f),
    toggle ("enabled",    "On", true),
};
} // namespace

void Resonator::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Resonator", rows);
}
} // namespace lumvar
