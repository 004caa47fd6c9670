#include "effects/FamilyParameters.h"

namespace lumvar
{
bool addTimeEffectParameters (params::Layout&, int, const juce::String&)
{
    return false;
}
} // namespace lumvar
