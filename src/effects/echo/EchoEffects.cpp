#include "effects/EffectDescriptor.h"

#include "effects/echo/DuckEffect.h"
#include "effects/echo/EchoChamberEffect.h"
#include "effects/echo/EnsembleEffect.h"
#include "effects/echo/OctaverEffect.h"

namespace lumvar
{
namespace
{
const EffectDescriptor rows[] = {
    { pid::octaver,     EffectFamily::echo, &OctaverEffect::addParameters, nullptr },
    { pid::ensemble,    EffectFamily::echo, &EnsembleEffect::addParameters, nullptr },
    { pid::duck,        EffectFamily::echo, &DuckEffect::addParameters, nullptr },
    { pid::echochamber, EffectFamily::echo, &EchoChamberEffect::addParameters, &makeWithTempo<EchoChamberEffect> },
};
} // namespace

std::span<const EffectDescriptor> echoEffects() { return rows; }
} // namespace lumvar
