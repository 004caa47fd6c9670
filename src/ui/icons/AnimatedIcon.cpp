/*
 * Stores one icon factory per effect type and builds icons from them on request.
 */
#include "ui/icons/AnimatedIcon.h"

namespace lumvar::ui
{
bool registerIcon (EffectType type, IconFactory&& factory)
{
    if ((unsigned) type <= (unsigned) pid::numEffectTypes)
        iconFactories()[(size_t) type] = std::move (factory);
    return true;
}

std::unique_ptr<AnimatedIcon> makeIcon (int type, int slot, juce::AudioProcessorValueTreeState& effects,
                                        ModulationEngine& engine)
{
    // The unsigned cast turns negative types into huge values, so one comparison rejects both
    // ends.
    if ((unsigned) type > (unsigned) pid::numEffectTypes)
        return {};
    auto& factory = iconFactories()[(size_t) type];
    return factory ? factory (slot, effects, engine) : nullptr;
}
} // namespace lumvar::ui
