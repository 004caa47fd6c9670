#include "effects/classic/Gain.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

// The switch sits between the two levels; the order is part of every saved state.
const Row rows[] = {
    //      id         label    start   end    step    skew  default
    number ("gain",    "",      -60.0f, 24.0f, 0.01f,  2.0f, 0.0f),
    toggle ("enabled", "On", true),
    number ("level",   "Level", 0.0f,   1.0f,  0.001f, 1.0f, 1.0f),
};
} // namespace

void Gain::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Gain", rows);
}
} // namespace lumvar
