#include "effects/time/RotaryEffect.h"

#include "effects/time/TimeParameterRows.h"

namespace lumvar
{
namespace
{
using namespace timeparams;

constexpr Row rotaryRows[] = {
    //       id         name       start  end   interval skew  default
    toggle  ("fast",    "Fast",    false),
    skewed  ("ramp",    "Ramp",    0.05f, 4.0f, 0.001f,  0.5f, 0.8f), // seconds
    skewed  ("drive",   "Drive",   0.0f,  1.0f, 0.001f,  1.0f, 0.2f),
    skewed  ("balance", "Balance", -1.0f, 1.0f, 0.001f,  1.0f, 0.0f),
    skewed  ("width",   "Width",   0.0f,  1.0f, 0.001f,  1.0f, 0.8f),
    toggle  ("enabled", "On",      true),
};
} // namespace

void RotaryEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Rotary", rotaryRows);
}
} // namespace lumvar
