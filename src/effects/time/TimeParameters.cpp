/*
 * Adds the parameters of one time-family effect, chosen by its numeric type, to a layout. The
 * switch only dispatches: ids, ranges and defaults come from the chosen class's static
 * addParameters, and no effect object is needed. It covers the same eighteen ids as the table
 * behind timeEffects(), but the two are separate lists, so an effect added to one does not appear
 * in the other.
 */
#include "effects/FamilyParameters.h"

#include "effects/time/ClipperEffect.h"
#include "effects/time/DualFilter.h"
#include "effects/time/DubEchoEffect.h"
#include "effects/time/FMEffect.h"
#include "effects/time/FormantFilter.h"
#include "effects/time/LimiterEffect.h"
#include "effects/time/MultibandCompressor.h"
#include "effects/time/NotchFilter.h"
#include "effects/time/ReflectEffect.h"
#include "effects/time/ReverseEffect.h"
#include "effects/time/RotaryEffect.h"
#include "effects/time/ShuffleEffect.h"
#include "effects/time/SlowEffect.h"
#include "effects/time/SpringReverbEffect.h"
#include "effects/time/VarispeedEffect.h"
#include "effects/time/VinylEffect.h"
#include "effects/time/VocoderEffect.h"
#include "effects/time/WavefolderEffect.h"

namespace lumvar
{
// The result tells whether the type belongs to this family. The prefix is handed on unchanged.
bool addTimeEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    // The ids are compile-time constants, so two effects sharing one would stop the build here.
    switch (type)
    {
        case pid::notch:      NotchFilter::addParameters (layout, prefix); return true;
        case pid::dualfilter: DualFilter::addParameters (layout, prefix); return true;
        case pid::formant:    FormantFilter::addParameters (layout, prefix); return true;
        case pid::reflect:    ReflectEffect::addParameters (layout, prefix); return true;
        case pid::slow:       SlowEffect::addParameters (layout, prefix); return true;
        case pid::reverse:    ReverseEffect::addParameters (layout, prefix); return true;
        case pid::fm:         FMEffect::addParameters (layout, prefix); return true;
        case pid::vocoder:    VocoderEffect::addParameters (layout, prefix); return true;
        // For example, pid::varispeed adds the speed, inertia and enabled rows under the prefix,
        // then returns true.
        case pid::varispeed:  VarispeedEffect::addParameters (layout, prefix); return true;
        case pid::multiband:  MultibandCompressor::addParameters (layout, prefix); return true;
        case pid::dubecho:    DubEchoEffect::addParameters (layout, prefix); return true;
        case pid::spring:     SpringReverbEffect::addParameters (layout, prefix); return true;
        case pid::wavefolder: WavefolderEffect::addParameters (layout, prefix); return true;
        case pid::limiter:    LimiterEffect::addParameters (layout, prefix); return true;
        case pid::clipper:    ClipperEffect::addParameters (layout, prefix); return true;
        case pid::shuffle:    ShuffleEffect::addParameters (layout, prefix); return true;
        case pid::rotary:     RotaryEffect::addParameters (layout, prefix); return true;
        case pid::vinyl:      VinylEffect::addParameters (layout, prefix); return true;
        // An id from elsewhere leaves the layout untouched, so a false result means nothing was
        // added.
        default:              return false;
    }
}
} // namespace lumvar
