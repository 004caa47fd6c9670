#include "effects/time/DubEchoEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row dubEchoRows[] = {
    //       id          name         start   end       interval skew  default
    number  ("time",     "Time",      20.0f,  2000.0f,  0.01f,   0.4f, 375.0f),  // ms
    toggle  ("sync",     "Sync",      true),
    choice  ("division", "Division",  noteDivisionChoices, 6),
    number  ("feedback", "Feedback",  0.0f,   1.2f,     0.001f,  1.0f, 0.6f),
    number  ("lowCut",   "Low Cut",   20.0f,  1000.0f,  0.1f,    0.4f, 150.0f),  // Hz
    number  ("highCut",  "High Cut",  500.0f, 12000.0f, 0.1f,    0.4f, 3500.0f), // Hz
    number  ("drive",    "Drive",     0.0f,   1.0f,     0.001f,  1.0f, 0.3f),
    number  ("wow",      "Wow",       0.0f,   1.0f,     0.001f,  1.0f, 0.25f),
    toggle  ("pingpong", "Ping-Pong", false),
    toggle  ("freeze",   "Freeze",    false),
    number  ("duck",     "Duck",      0.0f,   100.0f,   0.1f,    1.0f, 0.0f).withUnit ("%"),
    toggle  ("enabled",  "On",        true),
};
} // namespace

void DubEchoEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Dub Echo", dubEchoRows);
}
} // namespace lumvar
