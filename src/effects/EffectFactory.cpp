#include "effects/EffectFactory.h"

namespace lumvar
{
namespace
{
EffectFactoryOverride& factoryOverride()
{
    static EffectFactoryOverride hook;
    return hook;
}
} // namespace

void setEffectFactoryOverride (EffectFactoryOverride hook) { factoryOverride() = std::move (hook); }

std::unique_ptr<Effect> createEffect (EffectType type, const juce::String& prefix, ModulationEngine& engine,
                                      const TempoProvider& tempo, SidechainInput* sidechain)
{
    juce::ignoreUnused (sidechain);
    if ((int) type < 1 || (int) type > pid::numEffectTypes)
        return {};
    if (auto& hook = factoryOverride())
        if (auto effect = hook ((int) type, prefix, engine, tempo))
            return effect;

    // Types whose processing does not exist yet get no effect, so their slot passes audio unchanged.
    return {};
}
} // namespace lumvar
