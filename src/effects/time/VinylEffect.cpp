#include "effects/time/VinylEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row vinylRows[] = {
    //       id         name       start end   interval skew  default
    number  ("crackle", "Crackle", 0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    number  ("noise",   "Noise",   0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    number  ("rumble",  "Rumble",  0.0f, 1.0f, 0.001f,  1.0f, 0.2f),
    number  ("wow",     "Wow",     0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    number  ("wear",    "Wear",    0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    toggle  ("enabled", "On",      true),
};
} // namespace

void VinylEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vinyl", vinylRows);
}
} // namespace lumvar
