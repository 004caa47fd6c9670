#include "effects/character/PummelEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String tenthsText (float v) { return decimals (10.0f * v, 1); }

// The FIR's corner: 20 kHz at 0 down to 500 Hz at 1.
juce::String darknessText (float v)
{
    const auto hz = 20000.0f * std::pow (0.025f, unit01 (v));
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return whole (hz) + " Hz";
}

const Row rows[] = {
    //       id          label       start  end   step    default
    linear ("crush",    "Crush",    0.0f, 1.0f, 0.001f, 0.3f, tenthsText),
    linear ("crunch",   "Crunch",   0.0f, 1.0f, 0.001f, 0.0f, tenthsText),
    linear ("darkness", "Darkness", 0.0f, 1.0f, 0.001f, 0.0f, darknessText),
    toggle ("fast",     "Fast", true),
    toggle ("enabled",  "On", true),
};
} // namespace

void PummelEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pummel", rows);
}
} // namespace lumvar
