#include "effects/time/ReflectEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row reflectRows[] = {
    //       id         name       start end   interval skew  default
    number  ("size",    "Size",    0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    number  ("damping", "Damping", 0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    number  ("width",   "Width",   0.0f, 1.0f, 0.001f,  1.0f, 0.8f),
    toggle  ("enabled", "On",      true),
};
} // namespace

void ReflectEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Reflect", reflectRows);
}
} // namespace lumvar
