#include "effects/time/SlowEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row slowRows[] = {
    //       id         name      start  end   interval skew  default
    number  ("speed",   "Speed",  0.25f, 1.0f, 0.001f,  1.0f, 0.5f),
    choice  ("length",  "Length", SlowEffect::lengthChoices, 2),
    number  ("ramp",    "Ramp",   0.0f,  1.0f, 0.001f,  1.0f, 0.0f),
    toggle  ("enabled", "On",     true),
};
} // namespace

const juce::StringArray& SlowEffect::lengthChoices()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& l : slowLengths)
            s.add (l.name);
        return s;
    }();
    return names;
}

void SlowEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Slow", slowRows);
}
} // namespace lumvar
