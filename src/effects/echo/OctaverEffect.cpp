#include "effects/echo/OctaverEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row octaverRows[] = {
    //       id          name        start     end       interval skew  default
    number  ("sub",      "Sub",        0.0f,     1.0f,   0.001f,  1.0f,    0.7f),
    number  ("sub2",     "Sub 2",      0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("up",       "Up",         0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("interval", "Interval", -12.0f,    12.0f,   1.0f,    1.0f,    7.0f), // semitones
    number  ("voice",    "Voice",      0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("tone",     "Tone",     300.0f, 12000.0f,   0.1f,    0.4f, 4000.0f), // Hz
    number  ("dry",      "Dry",        0.0f,     1.0f,   0.001f,  1.0f,    1.0f),
    toggle  ("enabled",  "On",       true),
};
} // namespace

void OctaverEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Octaver", octaverRows);
}
} // namespace lumvar
