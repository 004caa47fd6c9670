#include "effects/time/ReverseEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row reverseRows[] = {
    //       id          name        start  end   interval skew  default
    choice  ("division", "Length",   noteDivisionChoices, 8),
    number  ("feedback", "Feedback", 0.0f,  0.9f, 0.001f,  1.0f, 0.0f),
    toggle  ("enabled",  "On",       true),
};
} // namespace

void ReverseEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Reverse", reverseRows);
}
} // namespace lumvar
