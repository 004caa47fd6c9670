#include "effects/classic/PitchShift.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id          label       start    end     step    skew  default
    number ("pitch",    "Shift",    -24.0f,  24.0f,  0.01f,  1.0f, 12.0f),
    number ("fine",     "Fine",     -100.0f, 100.0f, 0.1f,   1.0f, 0.0f),
    number ("spread",   "Spread",   0.0f,    50.0f,  0.1f,   1.0f, 0.0f),
    number ("window",   "Window",   10.0f,   200.0f, 0.1f,   0.6f, 60.0f),
    number ("feedback", "Feedback", 0.0f,    0.9f,   0.001f, 1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};
} // namespace

void PitchShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pitch", rows);
}
} // namespace lumvar
