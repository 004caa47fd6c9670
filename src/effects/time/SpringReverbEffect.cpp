#include "effects/time/SpringReverbEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row springRows[] = {
    //       id         name      start    end      interval skew  default
    number  ("decay",   "Decay",  0.3f,    6.0f,    0.001f,  0.5f, 2.0f),    // seconds
    number  ("tone",    "Tone",   1000.0f, 8000.0f, 0.1f,    0.5f, 4000.0f), // Hz
    number  ("drip",    "Drip",   0.0f,    1.0f,    0.001f,  1.0f, 0.8f),
    number  ("length",  "Length", 0.0f,    1.0f,    0.001f,  1.0f, 0.5f),
    number  ("width",   "Width",  0.0f,    1.0f,    0.001f,  1.0f, 0.7f),
    toggle  ("enabled", "On",     true),
};
} // namespace

void SpringReverbEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Spring", springRows);
}
} // namespace lumvar
