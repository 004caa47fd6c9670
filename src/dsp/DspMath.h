#pragma once

#include <algorithm>
#include <cmath>

namespace lumvar
{
/** 10^(dB / 20), without a silence floor. */
inline float dbToGain (float db) noexcept { return std::pow (10.0f, db * 0.05f); }

/** 10^(dB / 20), with -100 dB or less meaning silence, so near-silent settings never give denormal gains. */
inline float dbToGainOrSilence (float db) noexcept { return db <= -100.0f ? 0.0f : dbToGain (db); }

/** Pole of a one-pole smoother with the given time constant; times below 0.01 ms are treated as 0.01 ms. */
inline float onePoleCoefficient (double timeMs, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (std::max (timeMs, 0.01) * 0.001 * sampleRate));
}

/** One step of a one-pole follower that uses `attack` while the input is above the state, else `release`. */
inline float follow (float state, float input, float attack, float release) noexcept
{
    return (state - input) * (input > state ? attack : release) + input;
}
} // namespace lumvar
