#include "effects/time/ClipperEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row clipperRows[] = {
    //       id          name        start   end    interval skew  default
    number  ("input",    "Input",    0.0f,   24.0f, 0.01f,   1.0f, 0.0f),  // dB
    number  ("ceiling",  "Ceiling",  -24.0f, 0.0f,  0.01f,   1.0f, -0.3f), // dB
    number  ("softness", "Softness", 0.0f,   1.0f,  0.001f,  1.0f, 0.3f),
    toggle  ("enabled",  "On",       true),
};
} // namespace

void ClipperEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Clipper", clipperRows);
}
} // namespace lumvar
