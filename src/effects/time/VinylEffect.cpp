#include "effects/time/VinylEffect.h"

#include "effects/time/TimeParameterRows.h"

namespace lumvar
{
namespace
{
using namespace timeparams;

constexpr Row vinylRows[] = {
    //       id         name       start end   interval skew  default
    skewed  ("crackle", "Crackle", 0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    skewed  ("noise",   "Noise",   0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    skewed  ("rumble",  "Rumble",  0.0f, 1.0f, 0.001f,  1.0f, 0.2f),
    skewed  ("wow",     "Wow",     0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    skewed  ("wear",    "Wear",    0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    toggle  ("enabled", "On",      true),
};
} // namespace

void VinylEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vinyl", vinylRows);
}
} // namespace lumvar
