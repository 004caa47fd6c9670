#include "effects/classic/Shimmer.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id         label      start    end       step    skew  default
    number ("size",    "Size",    0.0f,    1.0f,     0.001f, 1.0f, 0.7f),
    number ("decay",   "Decay",   0.0f,    1.0f,     0.001f, 1.0f, 0.75f),
    number ("damping", "Damping", 500.0f,  18000.0f, 0.01f,  0.3f, 9000.0f),
    number ("shimmer", "Amount",  0.0f,    1.0f,     0.001f, 1.0f, 0.5f),
    number ("pitch",   "Pitch",   -12.0f,  24.0f,    0.01f,  1.0f, 12.0f),
    toggle ("enabled", "On", true),
};
} // namespace

void Shimmer::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Shimmer", rows);
}
} // namespace lumvar
