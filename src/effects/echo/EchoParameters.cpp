#include "effects/FamilyParameters.h"

namespace lumvar
{
bool addEchoEffectParameters (params::Layout&, int, const juce::String&)
{
    return false;
}
} // namespace lumvar
