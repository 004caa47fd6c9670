#include "effects/classic/Reverb.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id          label        start   end       step    skew  default
    number ("size",     "Size",      0.0f,   1.0f,     0.001f, 1.0f, 0.55f),
    number ("decay",    "Decay",     0.0f,   1.0f,     0.001f, 1.0f, 0.55f),
    number ("damping",  "Damping",   500.0f, 18000.0f, 0.01f,  0.3f, 6500.0f),
    number ("preDelay", "Pre-Delay", 0.0f,   200.0f,   0.01f,  1.0f, 12.0f),
    number ("rt60",     "RT60",      0.0f,   30.0f,    0.001f, 0.4f, 0.0f),
    number ("tone",     "Tone",      100.0f, 20000.0f, 0.1f,   0.3f, 20000.0f),
    number ("hpf",      "HPF",       20.0f,  10000.0f, 0.1f,   0.3f, 20.0f),
    number ("level",    "Level",     -30.0f, 12.0f,    0.01f,  1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};
} // namespace

void Reverb::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Reverb", rows);
}
} // namespace lumvar
