#include "effects/FamilyParameters.h"

namespace lumvar
{
bool addCharacterEffectParameters (params::Layout&, int, const juce::String&)
{
    return false;
}
} // namespace lumvar
