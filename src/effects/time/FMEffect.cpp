#include "effects/time/FMEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row fmRows[] = {
    //       id         name     start end      interval skew/centre default
    centred ("rate",    "Rate",   0.1f, 5000.0f, 0.001f,  110.0f,     110.0f), // Hz
    number  ("depth",   "Depth",  0.0f, 1.0f,    0.001f,  1.0f,       0.3f),
    number  ("spread",  "Spread", 0.0f, 1.0f,    0.001f,  1.0f,       0.0f),
    toggle  ("enabled", "On",     true),
};
} // namespace

void FMEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "FM", fmRows);
}
} // namespace lumvar
