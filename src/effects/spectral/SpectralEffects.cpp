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
const EffectDescriptor rows[] = {
    { pid::spshift,  EffectFamily::spectral, &SpectralShift::addParameters, nullptr },
    { pid::mirror,   EffectFamily::spectral, &SpectralMirror::addParameters, nullptr },
    { pid::scatter,  EffectFamily::spectral, &SpectralScatter::addParameters, nullptr },
    { pid::spreverb, EffectFamily::spectral, &SpectralReverb::addParameters, nullptr },
    { pid::lofi,     EffectFamily::spectral, &SpectralLofi::addParameters, nullptr },
    { pid::rotate,   EffectFamily::spectral, &SpectralRotate::addParameters, nullptr },
    { pid::bandpass, EffectFamily::spectral, &SpectralBandpass::addParameters, nullptr },
    { pid::cascade,  EffectFamily::spectral, &SpectralCascade::addParameters, nullptr },
    { pid::spcomp,   EffectFamily::spectral, &SpectralCompress::addParameters, nullptr },
    { pid::spread,   EffectFamily::spectral, &SpectralSpread::addParameters, nullptr },
    { pid::twist,    EffectFamily::spectral, &SpectralTwist::addParameters, nullptr },
    { pid::stretch,  EffectFamily::spectral, &SpectralStretch::addParameters, nullptr },
    { pid::smear,    EffectFamily::spectral, &SpectralSmear::addParameters, nullptr },
    { pid::corrupt,  EffectFamily::spectral, &SpectralCorrupt::addParameters, nullptr },
};
} // namespace

std::span<const EffectDescriptor> spectralEffects() { return rows; }
} // namespace lumvar
