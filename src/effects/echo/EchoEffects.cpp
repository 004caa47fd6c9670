/*
 * Lists the echo family's effects, tying each id to the function that declares its parameters and
 * the factory that builds it.
 */
#include "effects/EffectDescriptor.h"

#include "effects/echo/DuckEffect.h"
#include "effects/echo/EchoChamberEffect.h"
#include "effects/echo/EnsembleEffect.h"
#include "effects/echo/OctaverEffect.h"

namespace lumvar
{
namespace
{
// The factory has to suit the effect's constructor.
const EffectDescriptor rows[] = {
    { pid::octaver,     EffectFamily::echo, &OctaverEffect::addParameters, &make<OctaverEffect> },
    { pid::ensemble,    EffectFamily::echo, &EnsembleEffect::addParameters, &make<EnsembleEffect> },
    { pid::duck,        EffectFamily::echo, &DuckEffect::addParameters, &makeWithTempoAndSidechain<DuckEffect> },
    { pid::echochamber, EffectFamily::echo, &EchoChamberEffect::addParameters, &makeWithTempo<EchoChamberEffect> },
};
} // namespace

// The span views a static array, so it stays valid while the program runs.
std::span<const EffectDescriptor> echoEffects() { return rows; }
} // namespace lumvar
