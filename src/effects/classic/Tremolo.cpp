#include "effects/classic/Tremolo.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& shapeChoices()
{
    static const juce::StringArray names { "Sine", "Triangle", "Square", "Saw Up", "Saw Down" };
    return names;
}

const juce::StringArray& voicingChoices()
{
    static const juce::StringArray names { "Classic", "Motion" };
    return names;
}

const juce::StringArray& directionChoices()
{
    static const juce::StringArray names { "Both", "Left", "Right" };
    return names;
}

const juce::StringArray& lengthChoices()
{
    static const juce::StringArray names { "1x", "2x", "4x" };
    return names;
}

const Row tremoloRows[] = {
    //      id          label       start  end     step    skew  default
    number ("rate",     "Rate",     0.05f, 20.0f,  0.001f, 0.4f, 4.0f),
    toggle ("sync",     "Sync", true),
    choice ("division", "Division", noteDivisionChoices, 5),
    number ("depth",    "Depth",    0.0f,  1.0f,   0.001f, 1.0f, 0.6f),
    choice ("shape",    "Shape",    shapeChoices, 0),
    number ("smooth",   "Smooth",   0.0f,  1.0f,   0.001f, 1.0f, 0.2f),
    number ("stereo",   "Stereo",   0.0f,  180.0f, 0.1f,   1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};

// The 16 pattern points follow these rows.
const Row autoPanRows[] = {
    //      id           label        start   end          step    skew  default
    number ("rate",      "Rate",      0.05f,  20.0f,       0.001f, 0.4f, 4.0f),
    toggle ("sync",      "Sync", true),
    choice ("division",  "Division",  noteDivisionChoices, 11),
    number ("depth",     "Depth",     0.0f,   1.0f,        0.001f, 1.0f, 0.8f),
    choice ("shape",     "Shape",     shapeChoices, 0),
    number ("smooth",    "Smooth",    0.0f,   1.0f,        0.001f, 1.0f, 0.2f),
    toggle ("enabled",   "On", true),
    choice ("voicing",   "Voicing",   voicingChoices, 0),
    number ("morph",     "Morph",     0.0f,   1.0f,        0.001f, 1.0f, 1.0f),
    number ("offset",    "Offset",    -1.0f,  1.0f,        0.001f, 1.0f, 0.0f),
    number ("width",     "Width",     0.0f,   7.0f / 6.0f, 0.001f, 1.0f, 1.0f),
    choice ("direction", "Direction", directionChoices, 0),
    number ("steps",     "Steps",     0.0f,   16.0f,       1.0f,   1.0f, 0.0f),
    choice ("length",    "Length",    lengthChoices, 0),
    number ("input",     "Input",     -24.0f, 24.0f,       0.1f,   1.0f, 0.0f),
    number ("output",    "Output",    -24.0f, 24.0f,       0.1f,   1.0f, 0.0f),
    toggle ("analog",    "Analog", true),
    toggle ("pattern",   "Pattern", false),
};

constexpr int numPatternPoints = 16;
} // namespace

void Tremolo::addParameters (params::Layout& layout, const juce::String& prefix, TremoloMode mode)
{
    if (mode == TremoloMode::tremolo)
    {
        addRows (layout, prefix, "Tremolo", tremoloRows);
        return;
    }

    addRows (layout, prefix, "Auto-pan", autoPanRows);
    for (int point = 1; point <= numPatternPoints; ++point)
        params::addFloat (layout, prefix + "pt" + juce::String (point), "Auto-pan Point " + juce::String (point),
                          params::range (-1.0f, 1.0f, 0.001f), 0.0f);
}
} // namespace lumvar
