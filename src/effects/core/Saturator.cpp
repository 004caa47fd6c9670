#include "effects/core/Saturator.h"

#include "effects/core/CoreRows.h"

namespace lumvar
{
namespace
{
using namespace core;

const Row saturatorRows[] = {
    //      id         name         start   end    step    skew  default
    choice ("type",    "Sat Type",  { "Tube", "Tape", "Hard Clip" }, 0),
    number ("drive",   "Sat Drive", -12.0f, 24.0f, 0.01f,  1.0f, 0.0f),   // dB
    number ("tone",    "Sat Tone",  -1.0f,  1.0f,  0.001f, 1.0f, 0.0f),
    toggle ("enabled", "Sat On",    true),
};
} // namespace

void Saturator::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, saturatorRows);
}
} // namespace lumvar
