#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lumvar
{
/** A parameter pointer's value, or the fallback where the engine or the tree has no such parameter. */
inline float loadOr (const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

// Decibels to gain, 10^(dB / 20). Each floor below which a level means silence has one helper; the float forms
// compute pow (10, dB x 0.05), so every stage built on them gives the same gain to the bit.

/** 10^(dB / 20), without a silence floor. */
inline float dbToGain (float db) noexcept { return std::pow (10.0f, db * 0.05f); }

/** The same in double precision, as filter designs use it. */
inline double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }

/** 10^(dB / 20), with `floorDb` or less meaning silence. */
inline float dbToGainAbove (float db, float floorDb) noexcept { return db <= floorDb ? 0.0f : dbToGain (db); }

/** 10^(dB / 20), with -100 dB or less meaning silence, so near-silent settings never give denormal gains. */
inline float dbToGainOrSilence (float db) noexcept { return dbToGainAbove (db, -100.0f); }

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
