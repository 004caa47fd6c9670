#include "effects/classic/FreqShift.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //         id          label       start     end      step    skew  default
    symmetric ("shift",    "",         -8000.0f, 8000.0f, 0.01f,  0.3f, 50.0f),
    number    ("spread",   "Spread",   0.0f,     1.0f,    0.001f, 1.0f, 0.0f),
    number    ("feedback", "Feedback", 0.0f,     0.95f,   0.001f, 1.0f, 0.0f),
    number    ("delay",    "FB Delay", 1.0f,     1000.0f, 0.01f,  0.4f, 100.0f),
    toggle    ("enabled",  "On", true),
};
} // namespace

void FreqShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Freq Shift", rows);
}
} // namespace lumvar
