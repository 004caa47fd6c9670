#include "effects/classic/MidiCC.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id         label      start  end     step  skew  default
    number ("value",   "Value",   0.0f,  127.0f, 1.0f, 1.0f, 0.0f),
    number ("number",  "Number",  0.0f,  127.0f, 1.0f, 1.0f, 1.0f),
    number ("channel", "Channel", 1.0f,  16.0f,  1.0f, 1.0f, 1.0f),
    toggle ("enabled", "On", true),
};
} // namespace

void MidiCC::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Midi CC", rows);
}
} // namespace lumvar
