#include "effects/time/ClipperEffect.h"

#include "effects/time/TimeParameterRows.h"

namespace lumvar
{
namespace
{
using namespace timeparams;

constexpr Row clipperRows[] = {
    //       id          name        start   end    interval skew  default
    skewed  ("input",    "Input",    0.0f,   24.0f, 0.01f,   1.0f, 0.0f),  // dB
    skewed  ("ceiling",  "Ceiling",  -24.0f, 0.0f,  0.01f,   1.0f, -0.3f), // dB
    skewed  ("softness", "Softness", 0.0f,   1.0f,  0.001f,  1.0f, 0.3f),
    toggle  ("enabled",  "On",       true),
};
} // namespace

void ClipperEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Clipper", clipperRows);
}
} // namespace lumvar
