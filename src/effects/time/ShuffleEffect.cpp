#include "effects/time/ShuffleEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row shuffleRows[] = {
    //       id          name        start  end    interval skew   default
    choice  ("division", "Division", noteDivisionChoices, 2),
    choice  ("length",   "Length",   ShuffleEffect::lengthChoices, 1),
    number  ("chance",   "Chance",   0.0f,  1.0f,  0.001f,  1.0f,  0.5f),
    number  ("reverse",  "Reverse",  0.0f,  1.0f,  0.001f,  1.0f,  0.25f),
    number  ("seed",     "Seed",     0.0f,  99.0f, 1.0f,    1.0f,  0.0f),
    toggle  ("enabled",  "On",       true),
};
} // namespace

const juce::StringArray& ShuffleEffect::lengthChoices()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& l : shuffleLengths)
            s.add (l.name);
        return s;
    }();
    return names;
}

void ShuffleEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Shuffle", shuffleRows);
}
} // namespace lumvar
