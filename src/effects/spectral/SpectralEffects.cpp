/*
 * Lists the spectral effect types in one table, so that code elsewhere can find and build them
 * without knowing their classes. Each row ties a type's id to the spectral family, to the class's
 * static function that adds its parameters, and to a factory instantiated for that same class. The
 * table is constant and holds function addresses only, so no effect is constructed here.
 */
#include "effects/EffectDescriptor.h"

#include "effects/spectral/SpectralBandpass.h"
#include "effects/spectral/SpectralCascade.h"
#include "effects/spectral/SpectralCompress.h"
#include "effects/spectral/SpectralCorrupt.h"
#include "effects/spectral/SpectralLofi.h"
#include "effects/spectral/SpectralMirror.h"
#include "effects/spectral/SpectralReverb.h"
#include "effects/spectral/SpectralRotate.h"
#include "effects/spectral/SpectralScatter.h"
#include "effects/spectral/SpectralShift.h"
#include "effects/spectral/SpectralSmear.h"
#include "effects/spectral/SpectralSpread.h"
#include "effects/spectral/SpectralStretch.h"
#include "effects/spectral/SpectralTwist.h"

namespace lumvar
{
namespace
{
// The id, the parameter function and the factory of a row must name the same effect: nothing in
// the row's type checks it, and a mixed row would build one effect against another's parameters.
const EffectDescriptor rows[] = {
    { pid::spshift,  EffectFamily::spectral, &SpectralShift::addParameters, &make<SpectralShift> },
    { pid::mirror,   EffectFamily::spectral, &SpectralMirror::addParameters, &make<SpectralMirror> },
    { pid::scatter,  EffectFamily::spectral, &SpectralScatter::addParameters, &make<SpectralScatter> },
    { pid::spreverb, EffectFamily::spectral, &SpectralReverb::addParameters, &make<SpectralReverb> },
    { pid::lofi,     EffectFamily::spectral, &SpectralLofi::addParameters, &make<SpectralLofi> },
    { pid::rotate,   EffectFamily::spectral, &SpectralRotate::addParameters, &make<SpectralRotate> },
    { pid::bandpass, EffectFamily::spectral, &SpectralBandpass::addParameters, &make<SpectralBandpass> },
    { pid::cascade,  EffectFamily::spectral, &SpectralCascade::addParameters, &make<SpectralCascade> },
    { pid::spcomp,   EffectFamily::spectral, &SpectralCompress::addParameters, &make<SpectralCompress> },
    { pid::spread,   EffectFamily::spectral, &SpectralSpread::addParameters, &make<SpectralSpread> },
    { pid::twist,    EffectFamily::spectral, &SpectralTwist::addParameters, &make<SpectralTwist> },
    { pid::stretch,  EffectFamily::spectral, &SpectralStretch::addParameters, &make<SpectralStretch> },
    { pid::smear,    EffectFamily::spectral, &SpectralSmear::addParameters, &make<SpectralSmear> },
    { pid::corrupt,  EffectFamily::spectral, &SpectralCorrupt::addParameters, &make<SpectralCorrupt> },
};
} // namespace

// The span refers to the array and copies nothing. The array has static storage, so the view stays
// valid after the call returns.
std::span<const EffectDescriptor> spectralEffects() { return rows; }
} // namespace lumvar
