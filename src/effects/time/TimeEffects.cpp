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
const EffectDescriptor rows[] = {
    { pid::notch,      EffectFamily::time, &NotchFilter::addParameters, nullptr },
    { pid::dualfilter, EffectFamily::time, &DualFilter::addParameters, nullptr },
    { pid::formant,    EffectFamily::time, &FormantFilter::addParameters, nullptr },
    { pid::reflect,    EffectFamily::time, &ReflectEffect::addParameters, &make<ReflectEffect> },
    { pid::slow,       EffectFamily::time, &SlowEffect::addParameters, nullptr },
    { pid::reverse,    EffectFamily::time, &ReverseEffect::addParameters, nullptr },
    { pid::fm,         EffectFamily::time, &FMEffect::addParameters, &make<FMEffect> },
    { pid::vocoder,    EffectFamily::time, &VocoderEffect::addParameters, nullptr },
    { pid::varispeed,  EffectFamily::time, &VarispeedEffect::addParameters, nullptr },
    { pid::multiband,  EffectFamily::time, &MultibandCompressor::addParameters, nullptr },
    { pid::dubecho,    EffectFamily::time, &DubEchoEffect::addParameters, &makeWithTempo<DubEchoEffect> },
    { pid::spring,     EffectFamily::time, &SpringReverbEffect::addParameters, &make<SpringReverbEffect> },
    { pid::wavefolder, EffectFamily::time, &WavefolderEffect::addParameters, nullptr },
    { pid::limiter,    EffectFamily::time, &LimiterEffect::addParameters, nullptr },
    { pid::clipper,    EffectFamily::time, &ClipperEffect::addParameters, nullptr },
    { pid::shuffle,    EffectFamily::time, &ShuffleEffect::addParameters, nullptr },
    { pid::rotary,     EffectFamily::time, &RotaryEffect::addParameters, &make<RotaryEffect> },
    { pid::vinyl,      EffectFamily::time, &VinylEffect::addParameters, &make<VinylEffect> },
};
} // namespace

std::span<const EffectDescriptor> timeEffects() { return rows; }
} // namespace lumvar
