/*
 * Registers the core effects in a table that pairs each type id with a function to add its
 * parameters and one to create it.
 */
#include "effects/EffectDescriptor.h"

#include "effects/core/Compressor.h"
#include "effects/core/Filter.h"
#include "effects/core/ParametricEQ.h"
#include "effects/core/Saturator.h"

namespace lumvar
{
namespace
{
// The five filter rows share one parameter function and one class; only the model given as a
// template argument sets them apart.
const EffectDescriptor rows[] = {
    { pid::eq,           EffectFamily::core, &ParametricEQ::addParameters, &make<ParametricEQ> },
    { pid::filterclean,  EffectFamily::core, &Filter::addParameters, &make<Filter, FilterModel::clean> },
    { pid::filterladder, EffectFamily::core, &Filter::addParameters, &make<Filter, FilterModel::ladder> },
    { pid::filterdiode,  EffectFamily::core, &Filter::addParameters, &make<Filter, FilterModel::diode> },
    { pid::filtersk,     EffectFamily::core, &Filter::addParameters, &make<Filter, FilterModel::sallenKey> },
    { pid::filter101,    EffectFamily::core, &Filter::addParameters, &make<Filter, FilterModel::model101> },
    { pid::comp,         EffectFamily::core, &Compressor::addParameters, &make<Compressor> },
    { pid::sat,          EffectFamily::core, &Saturator::addParameters, &make<Saturator> },
};
} // namespace

// The table has static storage, so the span stays valid.
std::span<const EffectDescriptor> coreEffects() { return rows; }
} // namespace lumvar
