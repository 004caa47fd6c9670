/*
 * Fixes the order in which effect types add their parameters and passes a type to the family that
 * owns it. The families are asked in turn, and the first to claim the type ends the search.
 */
#include "effects/EffectParameters.h"

#include "effects/FamilyParameters.h"

namespace lumvar
{
const std::array<int, pid::numEffectTypes>& effectParameterOrder()
{
    static const auto order = []
    {
        std::array<int, pid::numEffectTypes> o {};
        size_t i = 0;
        for (int t = 1; t <= 75; ++t)
            o[i++] = t;
        for (int t = 79; t <= 87; ++t)
            o[i++] = t;
        for (int t : { 78, 77, 76 })
            o[i++] = t;
        // The runs give 75 + 9 + 3 = 87 entries, with 76 to 78 last and reversed.
        return o;
    }();
    return order;
}

void addEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    if (type < 1 || type > pid::numEffectTypes)
        return;
    addCoreEffectParameters (layout, type, prefix)
        || addCharacterEffectParameters (layout, type, prefix)
        || addEchoEffectParameters (layout, type, prefix)
        || addTimeEffectParameters (layout, type, prefix)
        || addSpectralEffectParameters (layout, type, prefix)
        || addClassicEffectParameters (layout, type, prefix);
}
} // namespace lumvar
