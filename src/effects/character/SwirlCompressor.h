#pragma once

// The swirl analog stage's compressor gain, in the fast maths both its kernels and its reference form take; apart
// from the model, which the editor reads.

#include "dsp/FastMath.h"
#include "effects/character/SwirlModel.h"

#include <algorithm>

namespace lumvar
{
/** The analog stage's compressor gain at an envelope value, branch-free so that loops over it vectorise.
    Decibels through base-2 logarithms and powers, which cost far less than base 10; the fast forms hold the
    gain within 2e-5 dB of the library's (the logarithm's error, a float step of levels down to 2^-20 plus
    2e-7, carried through the reduction's slope below 1; the slopes' divisions, made once in analogSettings, add
    a float step or two of the reduction). The envelope is 0 or normal (denormals are
    flushed). */
forcedinline float swirlCompressorGain (float envelope, const SwirlModel::AnalogSettings& k) noexcept
{
    const float logLevel = 6.0205999f * log2Fast (envelope);
    float l = logLevel > -120.0f ? logLevel : -120.0f;
    l = envelope > 0.0f ? l : -120.0f;
    const float o = l - k.thresholdDb;
    const float above = o * k.slope;
    const float inKnee = k.kneeSlope * (o + k.halfKnee) * (o + k.halfKnee);
    float reduction = 2.0f * o < -k.knee ? 0.0f : inKnee;
    reduction = 2.0f * o > k.knee ? above : reduction;
    const float g = reduction <= -100.0f ? 0.0f : exp2Fast (reduction * 0.16609640f);
    // Below the knee's lower edge the reduction is 0.
    return envelope < k.quietEnvelope ? 1.0f : g;
}
} // namespace lumvar
