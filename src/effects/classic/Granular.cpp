#include "effects/classic/Granular.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id           label           start   end      step    skew  default
    number ("size",      "Size",         10.0f,  500.0f,  0.1f,   0.5f, 80.0f),
    number ("density",   "Density",      1.0f,   100.0f,  0.01f,  0.4f, 20.0f),
    number ("delay",     "Delay",        0.0f,   2000.0f, 0.1f,   0.5f, 200.0f),
    number ("spray",     "Spray",        0.0f,   1000.0f, 0.1f,   0.4f, 30.0f),
    number ("pitch",     "Pitch",        -24.0f, 24.0f,   0.01f,  1.0f, 0.0f),
    number ("pitchRand", "Pitch Random", 0.0f,   12.0f,   0.01f,  1.0f, 0.0f),
    number ("reverse",   "Reverse",      0.0f,   1.0f,    0.001f, 1.0f, 0.0f),
    number ("width",     "Width",        0.0f,   1.0f,    0.001f, 1.0f, 0.5f),
    number ("feedback",  "Feedback",     0.0f,   0.95f,   0.001f, 1.0f, 0.2f),
    toggle ("freeze",    "Freeze", false),
    toggle ("enabled",   "On", true),
};
} // namespace

void Granular::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Granular", rows);
}
} // namespace lumvar
