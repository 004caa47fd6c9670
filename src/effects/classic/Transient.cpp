#include "effects/classic/Transient.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id         label      start   end    step    skew  default
    number ("attack",  "Attack",  -1.0f,  1.0f,  0.001f, 1.0f, 0.0f),
    number ("sustain", "Sustain", -1.0f,  1.0f,  0.001f, 1.0f, 0.0f),
    number ("speed",   "Speed",   0.25f,  4.0f,  0.001f, 0.5f, 1.0f),
    number ("output",  "Output",  -24.0f, 12.0f, 0.01f,  1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
} // namespace

void Transient::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Transient", rows);
}
} // namespace lumvar
