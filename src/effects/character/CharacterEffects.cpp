/*
 * Registers the character family by pairing each type number with a function that adds its
 * parameters and one that constructs it. The effect factory copies the address of each row into a
 * table indexed by type, then calls the row's functions when a slot needs parameters or an effect.
 * Adding a type here therefore needs no change to the lookup itself.
 */
#include "effects/EffectDescriptor.h"

#include "effects/character/DistortionEffect.h"
#include "effects/character/DoublerEffect.h"
#include "effects/character/LoudnessEffect.h"
#include "effects/character/MagneticEffect.h"
#include "effects/character/NoiseEffect.h"
#include "effects/character/OverloadEffect.h"
#include "effects/character/PlateEffect.h"
#include "effects/character/PummelEffect.h"
#include "effects/character/SplinterEffect.h"
#include "effects/character/SwirlEffect.h"
#include "effects/character/ThrobEffect.h"
#include "effects/character/ToneEqEffect.h"
#include "effects/character/TwinFilterEffect.h"
#include "effects/character/TwinTapEffect.h"
#include "effects/character/ValveEffect.h"
#include "effects/character/WobbleEffect.h"

namespace lumvar
{
namespace
{
// The row order carries no meaning, since lookup goes by type number, but a type may appear only
// once across all families. Rows built with makeWithTempo also hand the tempo provider to the
// constructor, so the choice of builder must match the constructor's arguments. The array has
// static storage because the factory keeps pointers to its elements.
const EffectDescriptor rows[] = {
    { pid::twinfilter, EffectFamily::character, &TwinFilterEffect::addParameters, &makeWithTempo<TwinFilterEffect> },
    { pid::overload,   EffectFamily::character, &OverloadEffect::addParameters, &make<OverloadEffect> },
    { pid::distortion, EffectFamily::character, &DistortionEffect::addParameters, &make<DistortionEffect> },
    { pid::loudness,   EffectFamily::character, &LoudnessEffect::addParameters, &make<LoudnessEffect> },
    { pid::noise,      EffectFamily::character, &NoiseEffect::addParameters, &make<NoiseEffect> },
    { pid::magnetic,   EffectFamily::character, &MagneticEffect::addParameters, &make<MagneticEffect> },
    { pid::wobble,     EffectFamily::character, &WobbleEffect::addParameters, &make<WobbleEffect> },
    { pid::toneeq,     EffectFamily::character, &ToneEqEffect::addParameters, &make<ToneEqEffect> },
    { pid::pummel,     EffectFamily::character, &PummelEffect::addParameters, &make<PummelEffect> },
    { pid::plate,      EffectFamily::character, &PlateEffect::addParameters, &make<PlateEffect> },
    { pid::throb,      EffectFamily::character, &ThrobEffect::addParameters, &makeWithTempo<ThrobEffect> },
    { pid::swirl,      EffectFamily::character, &SwirlEffect::addParameters, &makeWithTempo<SwirlEffect> },
    { pid::twintap,    EffectFamily::character, &TwinTapEffect::addParameters, &makeWithTempo<TwinTapEffect> },
    { pid::splinter,   EffectFamily::character, &SplinterEffect::addParameters, &makeWithTempo<SplinterEffect> },
    { pid::doubler,    EffectFamily::character, &DoublerEffect::addParameters, &make<DoublerEffect> },
    { pid::valve,      EffectFamily::character, &ValveEffect::addParameters, &make<ValveEffect> },
};
} // namespace

// The span only refers to the static array, so it stays valid after the call.
std::span<const EffectDescriptor> characterEffects() { return rows; }
} // namespace lumvar
