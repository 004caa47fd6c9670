#pragma once

#include "support/EffectRig.h"

namespace lumvar::test
{
/** Gain of a fresh effect from the rig at one frequency: a steady sine in, its component out, measured over the
    second half of the given time, once the filters have settled. */
template <typename EffectClass>
double steadyGain (EffectRig& rig, double frequency, int channel = 0, int channels = 2, float amplitude = 0.25f,
                   double seconds = 1.0)
{
    auto effect = rig.template make<EffectClass>();
    const int length = (int) (seconds * rig.sampleRate());
    const auto out = rig.render (*effect, makeSignal (Signal::sine, length, rig.sampleRate(), frequency, amplitude, channels));
    return amplitudeAt (out, channel, frequency, rig.sampleRate(), length / 2) / amplitude;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
} // namespace lumvar::test
