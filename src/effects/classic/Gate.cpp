#include "effects/classic/Gate.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Two linear halves: the lower half of the travel covers -96..-24 dB, the upper half -24..+6 dB,
// so the useful top of the scale is not squeezed. Values land on hundredths of a dB.
juce::NormalisableRange<float> thresholdRange()
{
    return { -96.0f, 6.0f,
             [] (float, float, float p) { return p <= 0.5f ? 144.0f * p - 96.0f : 60.0f * (p - 0.5f) - 24.0f; },
             [] (float, float, float v) { return v <= -24.0f ? (v + 96.0f) / 144.0f : (v + 24.0f) / 60.0f + 0.5f; },
             [] (float, float, float v) { return std::round (v * 100.0f) / 100.0f; } };
}

const Row rows[] = {
    //      id           label        start   end      step   skew  default
    custom ("threshold", "Threshold", thresholdRange, -40.0f),
    number ("attack",    "Attack",    0.1f,   50.0f,   0.01f, 0.4f, 1.0f),
    number ("hold",      "Hold",      0.0f,   500.0f,  0.1f,  0.5f, 20.0f),
    number ("release",   "Release",   5.0f,   2000.0f, 0.1f,  0.4f, 150.0f),
    number ("range",     "Range",     -80.0f, 0.0f,    0.01f, 1.0f, -80.0f),
    toggle ("enabled",   "On", true),
};
} // namespace

void Gate::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Gate", rows);
}
} // namespace lumvar
