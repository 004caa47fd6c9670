#include "effects/FamilyParameters.h"

namespace lumvar
{
bool addClassicEffectParameters (params::Layout&, int, const juce::String&)
{
    return false;
}
} // namespace lumvar
