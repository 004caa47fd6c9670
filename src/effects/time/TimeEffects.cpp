/*
 * Builds the table that ties each time-family effect's id to the two functions the effect is set
 * up through: its static addParameters and a factory for the object. The table is private to this
 * source and goes out only as a read-only span from timeEffects(). Nothing is constructed here,
 * since the rows hold function pointers, which run when a reader of the table calls them.
 */
#include "effects/EffectDescriptor.h"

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
namespace
{
// The factory has to suit the class: SlowEffect, ReverseEffect, DubEchoEffect and ShuffleEffect go
// through makeWithTempo, the other fourteen through make. Id, addParameters and factory must name
// the same effect in a row, because the compiler accepts a mismatched trio and the id would then
// carry another effect's parameters.
const EffectDescriptor rows[] = {
    { pid::notch,      EffectFamily::time, &NotchFilter::addParameters, &make<NotchFilter> },
    { pid::dualfilter, EffectFamily::time, &DualFilter::addParameters, &make<DualFilter> },
    { pid::formant,    EffectFamily::time, &FormantFilter::addParameters, &make<FormantFilter> },
    { pid::reflect,    EffectFamily::time, &ReflectEffect::addParameters, &make<ReflectEffect> },
    { pid::slow,       EffectFamily::time, &SlowEffect::addParameters, &makeWithTempo<SlowEffect> },
    { pid::reverse,    EffectFamily::time, &ReverseEffect::addParameters, &makeWithTempo<ReverseEffect> },
    { pid::fm,         EffectFamily::time, &FMEffect::addParameters, &make<FMEffect> },
    { pid::vocoder,    EffectFamily::time, &VocoderEffect::addParameters, &make<VocoderEffect> },
    { pid::varispeed,  EffectFamily::time, &VarispeedEffect::addParameters, &make<VarispeedEffect> },
    { pid::multiband,  EffectFamily::time, &MultibandCompressor::addParameters, &make<MultibandCompressor> },
    { pid::dubecho,    EffectFamily::time, &DubEchoEffect::addParameters, &makeWithTempo<DubEchoEffect> },
    { pid::spring,     EffectFamily::time, &SpringReverbEffect::addParameters, &make<SpringReverbEffect> },
    { pid::wavefolder, EffectFamily::time, &WavefolderEffect::addParameters, &make<WavefolderEffect> },
    { pid::limiter,    EffectFamily::time, &LimiterEffect::addParameters, &make<LimiterEffect> },
    { pid::clipper,    EffectFamily::time, &ClipperEffect::addParameters, &make<ClipperEffect> },
    { pid::shuffle,    EffectFamily::time, &ShuffleEffect::addParameters, &makeWithTempo<ShuffleEffect> },
    { pid::rotary,     EffectFamily::time, &RotaryEffect::addParameters, &make<RotaryEffect> },
    { pid::vinyl,      EffectFamily::time, &VinylEffect::addParameters, &make<VinylEffect> },
};
} // namespace

// The span points into the static array without copying it, so it stays valid for the whole run
// and callers need not own anything. Its length comes from the array type, so a new row is
// included without a count to update.
std::span<const EffectDescriptor> timeEffects() { return rows; }
} // namespace lumvar
