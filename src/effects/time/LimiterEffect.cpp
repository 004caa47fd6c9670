#include "effects/time/LimiterEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row limiterRows[] = {
    //       id         name       start   end      interval skew  default
    number  ("input",   "Input",   0.0f,   24.0f,   0.01f,   1.0f, 0.0f),  // dB
    number  ("ceiling", "Ceiling", -24.0f, 0.0f,    0.01f,   1.0f, -0.3f), // dB
    number  ("release", "Release", 1.0f,   1000.0f, 0.01f,   0.4f, 60.0f), // ms
    toggle  ("enabled", "On",      true),
};
} // namespace

void LimiterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Limiter", limiterRows);
}
} // namespace lumvar
