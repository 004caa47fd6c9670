#include "effects/classic/Utility.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id          label        start  end     step    skew  default
    number ("width",    "Width",     0.0f,  2.0f,   0.001f, 1.0f, 1.0f),
    toggle ("monoBass", "Mono Bass", false),
    number ("bassFreq", "Bass Freq", 20.0f, 500.0f, 0.1f,   0.5f, 120.0f),
    toggle ("invertL",  "Invert L", false),
    toggle ("invertR",  "Invert R", false),
    toggle ("enabled",  "On", true),
};
} // namespace

void Utility::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Stereo", rows);
}
} // namespace lumvar
