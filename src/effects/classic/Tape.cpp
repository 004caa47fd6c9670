#include "effects/classic/Tape.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id          label        start    end       step    skew  default
    number ("wow",      "Wow",       0.0f,    1.0f,     0.001f, 1.0f, 0.2f),
    number ("flutter",  "Flutter",   0.0f,    1.0f,     0.001f, 1.0f, 0.1f),
    number ("drive",    "Drive",     0.0f,    1.0f,     0.001f, 1.0f, 0.2f),
    number ("tone",     "Tone",      1000.0f, 20000.0f, 1.0f,   0.4f, 12000.0f),
    number ("hiss",     "Hiss",      0.0f,    1.0f,     0.001f, 1.0f, 0.0f),
    toggle ("stop",     "Stop", false),
    number ("stopTime", "Stop Time", 50.0f,   4000.0f,  1.0f,   0.4f, 800.0f),
    toggle ("enabled",  "On", true),
};
} // namespace

void Tape::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Tape", rows);
}
} // namespace lumvar
