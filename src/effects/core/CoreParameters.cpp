#include "effects/FamilyParameters.h"

namespace lumvar
{
bool addCoreEffectParameters (params::Layout&, int, const juce::String&)
{
    return false;
}
} // namespace lumvar
