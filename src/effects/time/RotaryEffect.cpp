#include "effects/time/RotaryEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rotaryRows[] = {
    //       id         name       start  end   interval skew  default
    toggle  ("fast",    "Fast",    false),
    number  ("ramp",    "Ramp",    0.05f, 4.0f, 0.001f,  0.5f, 0.8f), // seconds
    number  ("drive",   "Drive",   0.0f,  1.0f, 0.001f,  1.0f, 0.2f),
    number  ("balance", "Balance", -1.0f, 1.0f, 0.001f,  1.0f, 0.0f),
    number  ("width",   "Width",   0.0f,  1.0f, 0.001f,  1.0f, 0.8f),
    toggle  ("enabled", "On",      true),
};
} // namespace

void RotaryEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Rotary", rotaryRows);
}
} // namespace lumvar
