#include "effects/time/WavefolderEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row wavefolderRows[] = {
    //       id         name      start   end   interval skew  default
    number  ("fold",    "Fold",   0.0f,   1.0f, 0.001f,  1.0f, 0.3f),
    number  ("bias",    "Bias",   -1.0f,  1.0f, 0.001f,  1.0f, 0.0f),
    choice  ("shape",   "Shape",  WavefolderEffect::shapeChoices, 1),
    number  ("output",  "Output", -24.0f, 6.0f, 0.01f,   1.0f, 0.0f), // dB
    toggle  ("enabled", "On",     true),
};
} // namespace

const juce::StringArray& WavefolderEffect::shapeChoices()
{
    static const juce::StringArray names { "Triangle", "Sine" };
    return names;
}

void WavefolderEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Folder", wavefolderRows);
}
} // namespace lumvar
