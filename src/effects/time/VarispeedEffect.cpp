#include "effects/time/VarispeedEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row varispeedRows[] = {
    //       id         name       start  end      interval skew/centre default
    number  ("speed",   "Speed",   -2.0f, 2.0f,    0.001f,  1.0f,       1.0f),
    centred ("inertia", "Inertia", 0.0f,  4000.0f, 0.1f,    400.0f,     300.0f), // milliseconds
    toggle  ("enabled", "On",      true),
};
} // namespace

void VarispeedEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Varispeed", varispeedRows);
}
} // namespace lumvar
