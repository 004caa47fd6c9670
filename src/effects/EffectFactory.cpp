#include "effects/EffectFactory.h"

#include "effects/core/Compressor.h"
#include "effects/core/Filter.h"
#include "effects/core/ParametricEQ.h"
#include "effects/core/Saturator.h"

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

    switch ((int) type)
    {
        case pid::eq: return std::make_unique<ParametricEQ> (engine, prefix);
        case pid::sat: return std::make_unique<Saturator> (engine, prefix);
        case pid::comp: return std::make_unique<Compressor> (engine, prefix);
        case pid::filterclean: return std::make_unique<Filter> (engine, prefix, 0);
        case pid::filterladder: return std::make_unique<Filter> (engine, prefix, 1);
        case pid::filterdiode: return std::make_unique<Filter> (engine, prefix, 2);
        case pid::filtersk: return std::make_unique<Filter> (engine, prefix, 3);
        case pid::filter101: return std::make_unique<Filter> (engine, prefix, 4);
        default: break;
    }

    // Types whose processing does not exist yet get no effect, so their slot passes audio unchanged.
    return {};
}
} // namespace lumvar
