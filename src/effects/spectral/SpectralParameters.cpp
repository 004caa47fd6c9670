#include "effects/FamilyParameters.h"

namespace lumvar
{
bool addSpectralEffectParameters (params::Layout&, int, const juce::String&)
{
    return false;
}
} // namespace lumvar
