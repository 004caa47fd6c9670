/*
 * Adds the parameters of one spectral effect type to a layout by passing the call on to that
 * type's class. The prefix goes through unchanged, and the result tells the caller whether the
 * type was one of those handled here.
 */
#include "effects/FamilyParameters.h"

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
// Adds parameters for one type per call. Calling it twice with the same type and prefix would add
// the same rows twice.
bool addSpectralEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    // Each case returns straight after its call, so none falls through into the next. A new
    // spectral type needs a case here as well as its own addParameters.
    switch (type)
    {
        case pid::spshift:  SpectralShift::addParameters (layout, prefix);    return true;
        case pid::mirror:   SpectralMirror::addParameters (layout, prefix);   return true;
        case pid::scatter:  SpectralScatter::addParameters (layout, prefix);  return true;
        case pid::spreverb: SpectralReverb::addParameters (layout, prefix);   return true;
        case pid::lofi:     SpectralLofi::addParameters (layout, prefix);     return true;
        case pid::rotate:   SpectralRotate::addParameters (layout, prefix);   return true;
        case pid::bandpass: SpectralBandpass::addParameters (layout, prefix); return true;
        case pid::cascade:  SpectralCascade::addParameters (layout, prefix);  return true;
        case pid::spcomp:   SpectralCompress::addParameters (layout, prefix); return true;
        case pid::spread:   SpectralSpread::addParameters (layout, prefix);   return true;
        case pid::twist:    SpectralTwist::addParameters (layout, prefix);    return true;
        case pid::stretch:  SpectralStretch::addParameters (layout, prefix);  return true;
        case pid::smear:    SpectralSmear::addParameters (layout, prefix);    return true;
        case pid::corrupt:  SpectralCorrupt::addParameters (layout, prefix);  return true;
        // An unknown type leaves the layout untouched, so a caller can go on and try another
        // family with the same arguments.
        default:            return false;
    }
}
} // namespace lumvar
