#include "effects/character/WobbleEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //        id             label           start  end     step    centre  default  unit
    linear  ("amount",      "Amount",        0.0f, 100.0f, 0.1f,            10.0f,  "%"),
    linear  ("balance",     "Wow/Flutter",   0.0f, 100.0f, 0.1f,            10.0f,  "%"),
    centred ("wowRate",     "Wow Rate",      0.1f,   4.0f, 0.001f, 0.8f,     0.4f,  "Hz"),
    centred ("flutterRate", "Flutter Rate",  6.0f,  20.0f, 0.01f, 10.0f,     8.0f,  "Hz"),
    toggle  ("stereo",      "Stereo", false),
    toggle  ("enabled",     "On", true),
};
} // namespace

void WobbleEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Wobble", rows);
}
} // namespace lumvar
