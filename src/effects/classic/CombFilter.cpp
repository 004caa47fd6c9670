#include "effects/classic/CombFilter.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id            label           start   end       step    skew  default
    number ("frequency",  "Frequency",    20.0f,  8000.0f,  0.1f,   0.3f, 220.0f),
    number ("feedback",   "Feedback",     0.0f,   0.995f,   0.001f, 1.0f, 0.5f),
    toggle ("enabled",    "On", true),
    number ("damping",    "Damping",      200.0f, 20000.0f, 0.1f,   0.3f, 20000.0f),
    number ("spread",     "Spread",       0.0f,   1.0f,     0.001f, 1.0f, 0.0f),
    toggle ("positive",   "Polarity", true),
    number ("ff",         "Feed-forward", 0.0f,   1.0f,     0.001f, 1.0f, 0.0f),
    toggle ("normalise",  "Normalise", true),
    number ("loopLowCut", "Loop Low Cut", 0.0f,   500.0f,   0.1f,   1.0f, 0.0f),
    number ("tilt",       "Loop Tilt",    0.0f,   3.0f,     0.001f, 1.0f, 0.0f),
};
} // namespace

void CombFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Comb", rows);
}
} // namespace lumvar
