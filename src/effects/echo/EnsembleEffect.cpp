#include "effects/echo/EnsembleEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row ensembleRows[] = {
    //       id         name       start  end   interval skew  default
    number  ("speed",   "Speed",   0.1f,  3.0f, 0.001f,  0.5f, 0.6f), // Hz
    number  ("depth",   "Depth",   0.0f,  1.0f, 0.001f,  1.0f, 0.6f),
    number  ("shimmer", "Shimmer", 0.0f,  1.0f, 0.001f,  1.0f, 0.4f),
    number  ("width",   "Width",   0.0f,  1.0f, 0.001f,  1.0f, 1.0f),
    toggle  ("enabled", "On",      true),
};
} // namespace

void EnsembleEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Ensemble", ensembleRows);
}
} // namespace lumvar
