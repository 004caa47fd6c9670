#include "effects/classic/SimpleCompressor.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id         label     start    end    step    skew  default
    number ("amount",  "Amount", 0.0f,    1.0f,  0.001f, 1.0f, 0.5f),
    number ("speed",   "Speed",  0.0f,    1.0f,  0.001f, 1.0f, 0.5f),
    number ("output",  "Output", -12.0f,  12.0f, 0.01f,  1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
} // namespace

void SimpleCompressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Compress", rows);
}
} // namespace lumvar
