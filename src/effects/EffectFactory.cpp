/*
 * Turns an effect type number into a live effect, or into its parameters, through one table
 * gathered from the rows of six effect families. The table is indexed by type number and holds
 * pointers into the families' own arrays, so a lookup is a range check and one read. Creation
 * looks up the row first, then asks the override hook, and calls the row's own function last.
 */
#include "effects/EffectFactory.h"

#include "effects/EffectDescriptor.h"
#include "effects/EffectParameters.h"

#include <array>

namespace lumvar
{
namespace
{
using DescriptorTable = std::array<const EffectDescriptor*, pid::numEffectTypes + 1>;

DescriptorTable buildTable()
{
    DescriptorTable table {};
    // The table keeps addresses of rows, so each family's array must outlive it.
    for (auto family : { coreEffects(), characterEffects(), echoEffects(), timeEffects(), spectralEffects(),
                         classicEffects() })
        for (const auto& row : family)
        {
            // Catches a type claimed by two rows. Without assertions, the later family would
            // silently replace the earlier one.
            jassert (isEffectType (row.type) && table[(size_t) row.type] == nullptr);
            table[(size_t) row.type] = &row;
        }
    return table;
}

EffectFactoryOverride& factoryOverride()
{
    static EffectFactoryOverride hook;
    return hook;
}
} // namespace

const EffectDescriptor* findEffectDescriptor (int type) noexcept
{
    // Built once, on the first lookup.
    static const DescriptorTable table = buildTable();
    return isEffectType (type) ? table[(size_t) type] : nullptr;
}

void setEffectFactoryOverride (EffectFactoryOverride hook) { factoryOverride() = std::move (hook); }

std::unique_ptr<Effect> createEffect (EffectType type, const juce::String& prefix, ModulationEngine& engine,
                                      const TempoProvider& tempo, SidechainInput* sidechain)
{
    const auto* row = findEffectDescriptor ((int) type);
    if (row == nullptr)
        return {};
    // An empty result from the hook falls through to the normal row, so a hook can replace single
    // types.
    if (auto& hook = factoryOverride())
        if (auto effect = hook ((int) type, prefix, engine, tempo))
            return effect;

    // A type without processing yet gets no effect, so its slot passes audio unchanged.
    if (row->create == nullptr)
        return {};
    return row->create ({ engine, prefix, tempo, sidechain });
}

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
        return o;
    }();
    return order;
}

void addEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    if (const auto* row = findEffectDescriptor (type))
        row->addParameters (layout, prefix);
}
} // namespace lumvar
