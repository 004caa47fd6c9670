#include "effects/classic/RingMod.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& shapeChoices()
{
    static const juce::StringArray names { "Sine", "Triangle", "Square" };
    return names;
}

const Row rows[] = {
    //      id         label     start  end      step    skew  default
    number ("freq",    "Freq",   1.0f,  5000.0f, 0.01f,  0.3f, 220.0f),
    number ("spread",  "Spread", 0.0f,  1.0f,    0.001f, 1.0f, 0.0f),
    choice ("shape",   "Shape",  shapeChoices, 0),
    number ("bias",    "Bias",   0.0f,  1.0f,    0.001f, 1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
} // namespace

void RingMod::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Ring", rows);
}
} // namespace lumvar
