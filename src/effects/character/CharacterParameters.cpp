/*
 * Adds the parameters of one character effect by switching on its type number and calling that
 * class's static function. The result tells the caller whether the type belonged to this family,
 * which is how the chain over all families knows when to stop.
 */
#include "effects/FamilyParameters.h"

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
// A claimed type must both add its parameters and return true. If it returned false after adding
// them, the caller would go on asking the remaining families about a type already handled. The
// prefix is passed through unchanged, so each class builds its identifiers under the slot the
// caller chose.
bool addCharacterEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    switch (type)
    {
        case pid::twinfilter: TwinFilterEffect::addParameters (layout, prefix); return true;
        case pid::overload:   OverloadEffect::addParameters (layout, prefix); return true;
        case pid::distortion: DistortionEffect::addParameters (layout, prefix); return true;
        case pid::loudness:   LoudnessEffect::addParameters (layout, prefix); return true;
        case pid::noise:      NoiseEffect::addParameters (layout, prefix); return true;
        case pid::magnetic:   MagneticEffect::addParameters (layout, prefix); return true;
        case pid::wobble:     WobbleEffect::addParameters (layout, prefix); return true;
        case pid::toneeq:     ToneEqEffect::addParameters (layout, prefix); return true;
        case pid::pummel:     PummelEffect::addParameters (layout, prefix); return true;
        case pid::plate:      PlateEffect::addParameters (layout, prefix); return true;
        case pid::throb:      ThrobEffect::addParameters (layout, prefix); return true;
        case pid::swirl:      SwirlEffect::addParameters (layout, prefix); return true;
        case pid::twintap:    TwinTapEffect::addParameters (layout, prefix); return true;
        case pid::splinter:   SplinterEffect::addParameters (layout, prefix); return true;
        case pid::doubler:    DoublerEffect::addParameters (layout, prefix); return true;
        case pid::valve:      ValveEffect::addParameters (layout, prefix); return true;
        // Nothing has been added to the layout at this point, so the caller can offer the type to
        // the next family, which is echo.
        default:              return false;
    }
}
} // namespace lumvar
